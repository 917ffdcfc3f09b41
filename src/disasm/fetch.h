#pragma once
// The fetch window of one instruction: the code groups of the two bytes at
// the read position, cut into tetrads. Everything is text, compared as text:
// "09" and "9" are different tetrads. Near the end of the digit string some
// fields are shorter than usual or empty.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace irga5::disasm {

struct Fetch {
  std::string_view command1;  // code group of the first byte
  std::string_view command2;  // code group of the second byte
  std::string_view B1, A1;    // high and low tetrad of the first byte
  std::string_view B2, A2;    // high and low tetrad of the second byte
  std::int64_t printaddress = 0;  // byte address of the first byte
};

// The mnemonic text of one instruction, formed in a fixed buffer: its own,
// or straight in the caller's line when the caller has kCapacity bytes of
// room there. No allocation and no growth on the way. The longest text of
// the machine, a branch with a twenty-digit target, takes about 30 bytes;
// text beyond the capacity is dropped rather than written out of bounds.
class Mnemonic {
 public:
  static constexpr std::size_t kCapacity = 96;

  Mnemonic() : buf_(own_) {}
  explicit Mnemonic(char* at) : buf_(at) {}
  Mnemonic(const Mnemonic&) = delete;
  Mnemonic& operator=(const Mnemonic&) = delete;

  Mnemonic& operator+=(std::string_view s) {
    if (s.size() > kCapacity - size_) return *this;
    for (char ch : s) buf_[size_++] = ch;
    return *this;
  }
  Mnemonic& operator+=(char ch) {
    if (size_ < kCapacity) buf_[size_++] = ch;
    return *this;
  }
  // Cuts the text back to its first `n` bytes.
  void truncate(std::size_t n) {
    if (n < size_) size_ = n;
  }
  std::size_t size() const { return size_; }
  const char* data() const { return buf_; }
  std::string_view view() const { return {buf_, size_}; }

 private:
  char* buf_;
  std::size_t size_ = 0;
  char own_[kCapacity];
};

// The machine's own text for a code it does not know.
inline constexpr std::string_view kUnsupported = "Unsupported command";

// True for the sixteen tetrad texts "00" to "15".
constexpr bool is_tetrad(std::string_view t) {
  return t.size() == 2 &&
         ((t[0] == '0' && t[1] >= '0' && t[1] <= '9') || (t[0] == '1' && t[1] >= '0' && t[1] <= '5'));
}

// True when `t` is one of `set`.
constexpr bool one_of(std::string_view t, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set)
    if (t == s) return true;
  return false;
}

}  // namespace irga5::disasm
