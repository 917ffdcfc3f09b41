#pragma once
// The address column of a listing line: the address in decimal and the
// blanks after it.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace irga5::disasm {

// The width of the address column for an address of `digits` characters:
// the padding brings the character column to the eighth character for
// addresses up to five digits and leaves two blanks after longer ones.
constexpr std::size_t address_width(std::size_t digits) { return digits < 5 ? 7 : digits + 2; }

// The address column: the address in decimal and its padding. The text is
// kept from line to line and counted up in place.
class AddressColumn {
 public:
  explicit AddressColumn(std::uint64_t printaddress) {
    std::memset(text_, ' ', sizeof text_);
    set_digits(static_cast<std::size_t>(std::to_chars(text_, text_ + 20, printaddress).ptr - text_));
  }
  // Performance-critical: runs once per instruction of the program.
  char* put(char* w) const {
    std::memcpy(w, text_, sizeof text_);
    return w + width_;
  }
  // The address `bytes` (at most 9) further on.
  // Performance-critical: runs once per instruction of the program.
  void step(unsigned bytes) {
    char* d = text_ + digits_ - 1;
    const unsigned last = static_cast<unsigned>(*d - '0') + bytes;
    if (last <= 9) [[likely]] {
      *d = static_cast<char>('0' + last);
      return;
    }
    *d = static_cast<char>('0' + last - 10);
    while (d != text_) {
      --d;
      if (*d != '9') {
        ++*d;
        return;
      }
      *d = '0';
    }
    // All nines: one digit more.
    std::memmove(text_ + 1, text_, digits_);
    text_[0] = '1';
    set_digits(digits_ + 1);
  }

 private:
  void set_digits(std::size_t digits) {
    digits_ = static_cast<std::uint8_t>(digits);
    width_ = static_cast<std::uint8_t>(address_width(digits));
  }

  char text_[32];  // the digits, then blanks
  std::uint8_t digits_ = 0;
  std::uint8_t width_ = 0;
};

}  // namespace irga5::disasm
