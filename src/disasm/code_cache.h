#pragma once
// What the decode loop works out once and then looks up: for every
// four-digit code group, its dispatch group, its character and, for a first
// byte, the template row or the whole single-byte line it stands for; and
// the texts that depend on the second byte alone. Filled as code groups
// come up, one set per thread.
// Performance-critical: looked up for every instruction of a program.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/dispatch.h"
#include "disasm/fetch.h"
#include "disasm/operands.h"

namespace irga5::disasm {

// A template row laid out for copying in fixed widths: every text sits in a
// zero-padded array wider than any text of the machine's rows.
struct WideRow {
  char before[16] = {};
  char between[8] = {};
  char after[8] = {};
  std::uint8_t before_len = 0, between_len = 0, after_len = 0;
  Field first = Field::none, second = Field::none;

  static bool fits(const Row& r) {
    return r.before.size() <= sizeof before && r.between.size() <= sizeof between &&
           r.after.size() <= sizeof after;
  }
  explicit WideRow(const Row& r)
      : before_len(static_cast<std::uint8_t>(r.before.size())),
        between_len(static_cast<std::uint8_t>(r.between.size())),
        after_len(static_cast<std::uint8_t>(r.after.size())),
        first(r.first),
        second(r.second) {
    std::memcpy(before, r.before.data(), r.before.size());
    std::memcpy(between, r.between.data(), r.between.size());
    std::memcpy(after, r.after.data(), r.after.size());
  }
};

// What the decode loop needs to know of each of the 10000 four-digit code
// groups as a byte, worked out by the same dispatch and tables the first
// time the code group comes up.
struct CodeInfo {
  bool known = false;
  Group group = Group::none;
  std::uint8_t simvol_len = 0;  // the character column entry of the byte, UTF-8
  char simvol[3] = {};
  std::uint8_t row = kNoRow;  // index in CodeTable::rows, for texts formed from a row alone
  std::uint32_t tail = 0;     // single-byte: the line after the address column
  std::uint16_t tail_len = 0;
  static constexpr std::uint8_t kNoRow = 255;
};

class CodeTable {
 public:
  const CodeInfo& get(int code) {
    CodeInfo& ci = code_[static_cast<std::size_t>(code)];
    if (!ci.known) fill(code, ci);
    return ci;
  }
  std::string tails;          // every single-byte line tail, one after the other
  std::vector<WideRow> rows;  // the template rows the first bytes use

 private:
  void fill(int code, CodeInfo& ci);
  std::array<CodeInfo, 10000> code_{};
};

// Texts that depend on the second byte alone, formed by their group the
// first time a second byte comes up and kept for the rest of the run: the
// whole text of "0412" and "0413", and the bit test "1415" up to its skip
// target. One memo per thread.
class SecondByteMemo {
 public:
  enum Kind { prefix0412, prefix0413, bit_test, kinds };
  struct Text {
    std::string_view text;  // null when the instruction gets no line
    bool skip_target;       // the skip target follows the text
  };

  // The text for the four-digit second byte `code2` (its index 0-9999) of
  // the instruction in `f`.
  Text get(Kind kind, int code2, const Fetch& f);

 private:
  struct Entry {
    enum : std::uint8_t { unknown, line, no_line } state = unknown;
    bool skip_target = false;
    std::uint8_t size = 0;
    std::uint32_t offset = 0;
  };
  std::array<std::array<Entry, 10000>, kinds> memo_{};
  std::string texts_;
};

// The memo of this thread.
SecondByteMemo::Text second_byte_memo(SecondByteMemo::Kind kind, int code2, const Fetch& f);

// The table of this thread.
CodeTable& code_table();

}  // namespace irga5::disasm
