#pragma once
// The mnemonic text of one instruction, formed in a fixed buffer: no
// allocation and no growth on the way.

#include <cstddef>
#include <string_view>

namespace irga5::disasm {

class Mnemonic {
 public:
  // Room for the longest text a row can form, three twenty-digit targets
  // included, and for the full-width copies of its texts (row.h).
  static constexpr std::size_t kCapacity = 128;

  char* data() { return text_; }
  std::string_view view() const { return {text_, size_}; }
  // Marks the text as ending at `end`, a pointer into data().
  void end_at(const char* end) { size_ = static_cast<std::size_t>(end - text_); }

 private:
  char text_[kCapacity];
  std::size_t size_ = 0;
};

}  // namespace irga5::disasm
