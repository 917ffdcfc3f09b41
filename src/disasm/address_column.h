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
// kept from line to line and counted up in place. The last two digits are
// also kept as a number, and written from a table of the hundred pairs,
// so that a step carries into the digits before them only once in a
// hundred addresses: no branch the processor has to guess on most steps.
class AddressColumn {
 public:
  explicit AddressColumn(std::uint64_t printaddress) : low_(static_cast<std::uint8_t>(printaddress % 100)) {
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
    if (digits_ < 2) [[unlikely]] {
      low_ = static_cast<std::uint8_t>(text_[0] - '0' + bytes);
      if (low_ < 10) {
        text_[0] = static_cast<char>('0' + low_);
        return;
      }
      set_digits(2);
    } else {
      low_ = static_cast<std::uint8_t>(low_ + bytes);
      if (low_ >= 100) [[unlikely]] {
        low_ = static_cast<std::uint8_t>(low_ - 100);
        carry();
      }
    }
    std::memcpy(text_ + digits_ - 2, kPairs + 2 * low_, 2);
  }

 private:
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  // Adds one to the digits before the last two; all nines take a digit more.
  void carry() {
    char* d = text_ + digits_ - 2;
    while (d != text_) {
      --d;
      if (*d != '9') {
        ++*d;
        return;
      }
      *d = '0';
    }
    std::memmove(text_ + 1, text_, digits_);
    text_[0] = '1';
    set_digits(digits_ + 1);
  }
  void set_digits(std::size_t digits) {
    digits_ = static_cast<std::uint8_t>(digits);
    width_ = static_cast<std::uint8_t>(address_width(digits));
  }

  char text_[32];  // the digits, then blanks
  std::uint8_t digits_ = 0;
  std::uint8_t width_ = 0;
  std::uint8_t low_;  // the value of the last two digits, or of the one digit
};

}  // namespace irga5::disasm
