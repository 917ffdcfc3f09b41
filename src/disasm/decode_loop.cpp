#include "disasm/decode_loop.h"

#include "disasm/render.h"
#include "disasm/walk.h"

namespace irga5::disasm {
namespace {

// Lines are assembled in a batch on the stack and appended to the output
// in large pieces.
constexpr std::size_t kBatch = 1 << 15;

// The plain listing's line of every instruction that has one; the address
// column is stepped for every instruction, listed or not.
struct PlainLines {
  char* w;
  char* batch;
  std::string* out;
  AddressColumn address;

  // Performance-critical: runs once per instruction of the program.
  void operator()(const Fetch& f, const Decoded& d, std::uint64_t) {
    if (w > batch + kBatch - kLineRoom) [[unlikely]] {
      out->append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
    }
    if (d.row != nullptr) w = put_line(w, address, d, f);
    address.step(d.single_byte ? 1 : 2);
  }
};

}  // namespace

std::size_t decode_some(std::string_view window, bool at_end, Counters& counters, std::string& out) {
  char batch[kBatch];
  PlainLines lines{batch, batch, &out, AddressColumn(counters.printaddress)};
  const std::size_t used = walk(window, at_end, counters, lines);
  out.append(batch, static_cast<std::size_t>(lines.w - batch));
  return used;
}

}  // namespace irga5::disasm
