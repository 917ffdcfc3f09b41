#include "disasm/decode_loop.h"

#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/render.h"

namespace irga5::disasm {
namespace {

// Lines are assembled in a batch on the stack and appended to the output
// in large pieces.
constexpr std::size_t kBatch = 1 << 15;

}  // namespace

std::size_t decode_some(std::string_view window, bool at_end, Counters& counters, std::string& out) {
  // The counters live in a local copy while the loop runs: the line text is
  // written through char pointers, which could otherwise alias them.
  Counters c = counters;
  AddressColumn address(c.printaddress);
  char batch[kBatch];
  char* w = batch;
  const std::size_t n = window.size();
  std::size_t pos = 0;
  while (pos < n && (at_end || n - pos >= 8)) {
    if (w > batch + kBatch - kLineRoom) {
      out.append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
    }
    const Fetch f = fetch_at(window, pos, static_cast<std::int64_t>(c.printaddress));
    const Decoded d = decode(f);
    if (d.single_byte) {
      w = put_line(w, address, d, f);
      advance(c, 1);
      address.step(1);
      pos += 4;
      continue;
    }
    if (d.row != nullptr) w = put_line(w, address, d, f);
    advance(c, 2);
    address.step(2);
    pos += 8;
  }
  out.append(batch, static_cast<std::size_t>(w - batch));
  counters = c;
  return pos < n ? pos : n;
}

}  // namespace irga5::disasm
