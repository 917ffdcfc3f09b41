#include "disasm/decode_loop.h"

#include "disasm/charset.h"
#include "disasm/code_cache.h"
#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/render.h"

namespace irga5::disasm {
namespace {

// Lines are assembled in a batch on the stack and appended to the output
// in large pieces.
constexpr std::size_t kBatch = 1 << 15;

void advance(Counters& c, std::uint64_t bytes) {
  c.address += 4 * bytes;
  c.addressbyte += bytes;
  c.printaddress = c.addressbyte + c.bazovyjadres;
}

}  // namespace

std::size_t decode_some(std::string_view window, bool at_end, Counters& counters, std::string& out) {
  // The counters live in a local copy while the loop runs: the line text is
  // written through char pointers, which could otherwise alias them.
  Counters c = counters;
  CodeTable& table = code_table();
  char batch[kBatch];
  char* w = batch;
  const std::size_t n = window.size();
  std::size_t pos = 0;
  while (pos < n && (at_end || n - pos >= 8)) {
    if (w > batch + kBatch - kLineRoom) {
      out.append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
    }
    const auto printaddress = static_cast<std::int64_t>(c.printaddress);
    const char* p = window.data() + pos;
    const Fetch f = n - pos >= 8 ? Fetch{{p, 4}, {p + 4, 4}, {p, 2}, {p + 2, 2}, {p + 4, 2}, {p + 6, 2}, printaddress}
                                 : fetch_at(window, pos, printaddress);
    // Code groups of four ASCII digits are looked up in the table of what
    // the decoder and the character column made of them before; anything
    // else, near the end or in a damaged string, goes to them directly.
    const int code1 = code_index(f.command1);
    const CodeInfo* known = code1 >= 0 ? &table.get(code1) : nullptr;
    const FirstByte first = known != nullptr ? known->first : dispatch(f.B1, f.A1);
    const std::string_view simvol1 = known != nullptr ? known->simvol() : simvol(f.command1);
    if (first.single_byte) {
      const Row* row = known != nullptr ? known->own : row_of(first, {}, {});
      w = put_line(w, simvol1, ".", f.command1, kSpace2, *row, {{}, {}, printaddress});
      advance(c, 1);
      pos += 4;
      continue;
    }
    const int code2 = code_index(f.command2);
    const CodeInfo* known2 = code2 >= 0 ? &table.get(code2) : nullptr;
    if (const Row* row = known != nullptr && known2 != nullptr ? known->row_with(*known2) : row_of(first, f.B2, f.A2)) {
      const std::string_view simvol2 = known2 != nullptr ? known2->simvol() : simvol(f.command2);
      w = put_line(w, simvol1, simvol2, f.command1, f.command2, *row, {f.B2, f.A2, printaddress});
    }
    advance(c, 2);
    pos += 8;
  }
  out.append(batch, static_cast<std::size_t>(w - batch));
  counters = c;
  return pos < n ? pos : n;
}

void decode_loop(std::string_view textprogram, std::string& out) {
  Counters c;
  decode_some(textprogram, true, c, out);
}

}  // namespace irga5::disasm
