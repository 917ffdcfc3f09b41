#include "disasm/decode_loop.h"

#include <array>
#include <charconv>

#include "disasm/fetch.h"
#include "disasm/groups.h"

namespace irga5::disasm {
namespace {

constexpr std::string_view kSpace2 = "    ";  // second code column of a single-byte line

void append_uint(std::string& out, std::uint64_t v) {
  std::array<char, 24> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ec;
  out.append(buf.data(), end);
}

std::string_view piece(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos >= s.size()) return {};
  return s.substr(pos, n);
}

// The character column of one byte: its character when the high tetrad is
// one of "02" to "07", otherwise ".".
std::string_view simvol(std::string_view code_group, std::string_view high_tetrad) {
  return shows_character(high_tetrad) ? tabsimvol_char(code_group) : std::string_view(".");
}

// Row 2 to 8 of the dispatch: the groups of two-byte instructions, tried in
// the machine's order. Returns false when no group writes a line.
bool dispatch_two_byte(const Fetch& f, std::string& out) {
  if (f.B1 == "04" && is_tetrad(f.A1)) {
    if (f.A1 <= "11") return decode_prefix0400(f, out);  // row 2: 0400-0411
    if (f.A1 == "12") return decode_prefix0412(f, out);  // row 3
    if (f.A1 == "13") return decode_prefix0413(f, out);  // row 4
    return decode_prefix041415(f, out);                  // row 5: 0414, 0415
  }
  if (one_of(f.B1, {"09", "10", "11"}) && is_tetrad(f.A1)) return decode_group0911(f, out);  // row 6
  if (one_of(f.B1, {"13", "14", "15"})) return decode_group1315(f, out);                      // row 7
  return false;  // row 8: no line, the two bytes are skipped
}

}  // namespace

void append_address(std::string& out, std::uint64_t printaddress) {
  const std::size_t before = out.size();
  append_uint(out, printaddress);
  const std::size_t digits = out.size() - before;
  // Address, one blank, the padding (four spaces for one digit down to none
  // for five or more), one blank.
  out.append(digits < 5 ? 7 - digits : 2, ' ');
}

std::size_t decode_some(std::string_view window, bool at_end, Counters& c, std::string& out) {
  std::size_t pos = 0;
  while (pos < window.size()) {
    if (!at_end && window.size() - pos < 8) break;
    Fetch f;
    f.command1 = piece(window, pos, 4);
    f.command2 = piece(window, pos + 4, 4);
    f.B1 = piece(f.command1, 0, 2);
    f.A1 = piece(f.command1, 2, 2);
    f.B2 = piece(f.command2, 0, 2);
    f.A2 = piece(f.command2, 2, 2);
    f.printaddress = static_cast<std::int64_t>(c.printaddress);

    const std::size_t line_start = out.size();
    append_address(out, c.printaddress);
    if (is_single_byte(f.B1)) {  // row 1
      out += simvol(f.command1, f.B1);
      out += ". ";
      out += f.command1;
      out += ' ';
      out += kSpace2;
      out += ' ';
      decode_single_byte(f, out);
      out += '\n';
      c.address += 4;
      c.addressbyte += 1;
      pos += 4;
    } else {
      out += simvol(f.command1, f.B1);
      out += simvol(f.command2, f.B2);
      out += ' ';
      out += f.command1;
      out += ' ';
      out += f.command2;
      out += ' ';
      if (dispatch_two_byte(f, out))
        out += '\n';
      else
        out.resize(line_start);
      c.address += 8;
      c.addressbyte += 2;
      pos += 8;
    }
    c.printaddress = c.addressbyte + c.bazovyjadres;
  }
  return pos < window.size() ? pos : window.size();
}

void decode_loop(std::string_view textprogram, std::string& out) {
  Counters c;
  decode_some(textprogram, true, c, out);
}

}  // namespace irga5::disasm
