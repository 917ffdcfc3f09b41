#pragma once
// The fetch window of one instruction: the code groups of the two bytes at
// the read position, the second cut into tetrads (the first byte is looked
// up whole, decode.h). Everything is text, compared as text:
// "09" and "9" are different tetrads. Near the end of the digit string some
// fields are shorter than usual or empty.

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace irga5::disasm {

struct Fetch {
  std::string_view command1;  // code group of the first byte
  std::string_view command2;  // code group of the second byte
  std::string_view B2, A2;    // high and low tetrad of the second byte
  std::int64_t printaddress = 0;  // byte address of the first byte
};

// The fetch window of the instruction at `pos` of `digits`, whose first
// byte has the address `printaddress`: pieces at or past the end of the
// digits are empty.
// Performance-critical: runs once per instruction of the program.
constexpr Fetch fetch_at(std::string_view digits, std::size_t pos, std::int64_t printaddress) {
  if (digits.size() >= pos + 8) {  // the whole window: no piece is cut short
    const char* p = digits.data() + pos;
    return {{p, 4}, {p + 4, 4}, {p + 4, 2}, {p + 6, 2}, printaddress};
  }
  const auto piece = [](std::string_view s, std::size_t at, std::size_t n) {
    return at >= s.size() ? std::string_view() : s.substr(at, n);
  };
  Fetch f;
  f.command1 = piece(digits, pos, 4);
  f.command2 = piece(digits, pos + 4, 4);
  f.B2 = piece(f.command2, 0, 2);
  f.A2 = piece(f.command2, 2, 2);
  f.printaddress = printaddress;
  return f;
}

// True for the sixteen tetrad texts "00" to "15".
constexpr bool is_tetrad(std::string_view t) {
  return t.size() == 2 &&
         ((t[0] == '0' && t[1] >= '0' && t[1] <= '9') || (t[0] == '1' && t[1] >= '0' && t[1] <= '5'));
}

// Index 0-15 of a tetrad text "00" to "15". Only for texts that pass is_tetrad().
constexpr std::size_t tetrad_index(std::string_view t) {
  return static_cast<std::size_t>((t[0] - '0') * 10 + (t[1] - '0'));
}

// Decimal value of a tetrad text of one or two digits ("07" counts 7, "99"
// counts 99, "5" counts 5); -1 when the text is empty or holds anything but
// the digits "0" to "9".
constexpr int tetrad_value(std::string_view t) {
  if (t.empty() || t.size() > 2) return -1;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// True when `t` is one of `set`.
constexpr bool one_of(std::string_view t, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set)
    if (t == s) return true;
  return false;
}

}  // namespace irga5::disasm
