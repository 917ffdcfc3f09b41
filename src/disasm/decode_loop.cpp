#include "disasm/decode_loop.h"

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "disasm/fetch.h"
#include "disasm/groups.h"
#include "disasm/operands.h"

namespace irga5::disasm {
namespace {

constexpr std::string_view kSpace2 = "    ";  // second code column of a single-byte line

// The group of instructions a first byte belongs to: the rows of the
// machine's dispatch.
enum class Group : std::uint8_t {
  single_byte,
  prefix0400,
  prefix0412,
  prefix0413,
  prefix041415,
  group0911,
  group1315,
  none,  // no group claims it: no line, and the next byte goes with it
};

// The dispatch on the first byte. The rows are tried from the top and the
// first that holds decides; everything is compared as text.
Group dispatch(std::string_view B1, std::string_view A1) {
  if (is_single_byte(B1)) return Group::single_byte;  // row 1
  if (B1 == "04" && is_tetrad(A1)) {
    if (A1 <= "11") return Group::prefix0400;  // row 2: 0400-0411
    if (A1 == "12") return Group::prefix0412;  // row 3
    if (A1 == "13") return Group::prefix0413;  // row 4
    return Group::prefix041415;                // row 5: 0414, 0415
  }
  if (one_of(B1, {"09", "10", "11"}) && is_tetrad(A1)) return Group::group0911;  // row 6
  if (one_of(B1, {"13", "14", "15"})) return Group::group1315;                    // row 7
  return Group::none;                                                            // row 8
}

// The mnemonic of a two-byte instruction; false when it gets no line.
bool decode_two_byte(Group g, const Fetch& f, Mnemonic& out) {
  switch (g) {
    case Group::prefix0400: return decode_prefix0400(f, out);
    case Group::prefix0412: return decode_prefix0412(f, out);
    case Group::prefix0413: return decode_prefix0413(f, out);
    case Group::prefix041415: return decode_prefix041415(f, out);
    case Group::group0911: return decode_group0911(f, out);
    case Group::group1315: return decode_group1315(f, out);
    case Group::single_byte:
    case Group::none: break;
  }
  return false;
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

Fetch fetch_at(std::string_view window, std::size_t pos, const Counters& c) {
  Fetch f;
  f.command1 = piece(window, pos, 4);
  f.command2 = piece(window, pos + 4, 4);
  f.B1 = piece(f.command1, 0, 2);
  f.A1 = piece(f.command1, 2, 2);
  f.B2 = piece(f.command2, 0, 2);
  f.A2 = piece(f.command2, 2, 2);
  f.printaddress = static_cast<std::int64_t>(c.printaddress);
  return f;
}

void advance(Counters& c, bool single_byte) {
  c.address += single_byte ? 4 : 8;
  c.addressbyte += single_byte ? 1 : 2;
  c.printaddress = c.addressbyte + c.bazovyjadres;
}

}  // namespace

std::size_t decode_one(std::string_view window, std::size_t pos, Counters& c, std::string& out) {
  const Fetch f = fetch_at(window, pos, c);
  const std::size_t line_start = out.size();
  append_address(out, c.printaddress);
  const Group g = dispatch(f.B1, f.A1);
  if (g == Group::single_byte) {
    out += simvol(f.command1, f.B1);
    out += ". ";
    out += f.command1;
    out += ' ';
    out += kSpace2;
    out += ' ';
    Mnemonic m;
    decode_single_byte(f, m);
    out += m.view();
    out += '\n';
    advance(c, true);
    return 4;
  }
  out += simvol(f.command1, f.B1);
  out += simvol(f.command2, f.B2);
  out += ' ';
  out += f.command1;
  out += ' ';
  out += f.command2;
  out += ' ';
  Mnemonic m;
  if (decode_two_byte(g, f, m)) {
    out += m.view();
    out += '\n';
  } else {
    out.resize(line_start);
  }
  advance(c, false);
  return 8;
}

namespace {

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
  void fill(int code, CodeInfo& ci) {
    char digits[4];
    for (int k = 3, v = code; k >= 0; --k, v /= 10) digits[k] = static_cast<char>('0' + v % 10);
    const std::string_view cg(digits, 4);
    ci.known = true;
    ci.group = dispatch(cg.substr(0, 2), cg.substr(2, 2));
    const std::string_view ch = simvol(cg, cg.substr(0, 2));
    ci.simvol_len = static_cast<std::uint8_t>(ch.size());
    std::memcpy(ci.simvol, ch.data(), ch.size());
    if (ci.group == Group::single_byte) {
      Counters c;
      const std::size_t start = tails.size();
      std::string line;
      decode_one(cg, 0, c, line);  // "0      " + the tail
      tails += std::string_view(line).substr(7);
      ci.tail = static_cast<std::uint32_t>(start);
      ci.tail_len = static_cast<std::uint16_t>(tails.size() - start);
    }
    const Row* row = nullptr;
    if (ci.group == Group::prefix0400 || ci.group == Group::prefix041415)
      row = prefix04_row(cg);
    else if (ci.group == Group::group0911)
      row = group0911_row(cg);
    else if (ci.group == Group::group1315)
      row = group1315_row(cg);
    if (row != nullptr && WideRow::fits(*row) && rows.size() < CodeInfo::kNoRow) {
      ci.row = static_cast<std::uint8_t>(rows.size());
      rows.emplace_back(*row);
    }
  }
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

  Text get(Kind kind, int code2, const Fetch& f) {
    Entry& e = memo_[kind][static_cast<std::size_t>(code2)];
    if (e.state == Entry::unknown) {
      Mnemonic m;
      bool line = true;
      if (kind == bit_test)
        e.skip_target = bit_test_head(f, m);
      else
        line = decode_two_byte(kind == prefix0412 ? Group::prefix0412 : Group::prefix0413, f, m);
      e.state = line ? Entry::line : Entry::no_line;
      e.offset = static_cast<std::uint32_t>(texts_.size());
      e.size = static_cast<std::uint8_t>(m.size());
      texts_ += m.view();
    }
    if (e.state == Entry::no_line) return {{}, false};
    return {{texts_.data() + e.offset, e.size}, e.skip_target};
  }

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

SecondByteMemo::Text second_byte_memo(SecondByteMemo::Kind kind, int code2, const Fetch& f) {
  thread_local SecondByteMemo memo;
  return memo.get(kind, code2, f);
}

// Value of two ASCII digits.
inline int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

inline char* put_int(char* w, std::int64_t v) {
  return std::to_chars(w, w + 24, v).ptr;
}

// Writes one operand field of an instruction whose second byte is the four
// ASCII digits at `code2`.
// Performance-critical: runs for most two-byte instructions.
inline char* put_field(char* w, Field field, const char* code2, std::int64_t printaddress) {
  switch (field) {
    case Field::none:
      return w;
    case Field::B2:
      std::memcpy(w, code2, 2);
      return w + 2;
    case Field::A2:
      std::memcpy(w, code2 + 2, 2);
      return w + 2;
    case Field::short_to:
      return put_int(w, printaddress + 1 + two_digits(code2));
    case Field::forward:
      return put_int(w, printaddress + 1 + 16 * two_digits(code2) + two_digits(code2 + 2));
    case Field::backward:
      return put_int(w, printaddress + 1 - 16 * two_digits(code2) - two_digits(code2 + 2));
    case Field::skip:
      return put_int(w, printaddress + 4);
  }
  return w;
}

inline char* put_row(char* w, const WideRow& r, const char* code2, std::int64_t printaddress) {
  std::memcpy(w, r.before, sizeof r.before);
  w += r.before_len;
  w = put_field(w, r.first, code2, printaddress);
  std::memcpy(w, r.between, sizeof r.between);
  w += r.between_len;
  w = put_field(w, r.second, code2, printaddress);
  std::memcpy(w, r.after, sizeof r.after);
  return w + r.after_len;
}

// One table per thread, filled as code groups come up.
CodeTable& code_table() {
  thread_local CodeTable table;
  return table;
}

// The index 0-9999 of four ASCII digits, or -1.
inline int code_index(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i]) - '0';
    if (d > 9) return -1;
    v = v * 10 + static_cast<int>(d);
  }
  return v;
}

// Writes the address column: the address and its padding (four spaces for
// one digit down to none for five or more), framed by one blank on each
// side. Only stores: the text is not read back, which keeps the processor
// from waiting on its own recent writes.
inline char* put_address(char* w, std::uint64_t address) {
  char* const start = w;
  w = std::to_chars(w, w + 24, address).ptr;
  const auto digits = static_cast<std::size_t>(w - start);
  std::memcpy(w, "        ", 8);
  return w + (digits < 5 ? 7 - digits : 2);
}

constexpr std::size_t kBatch = 1 << 15;
// Room kept free for one listing line: the address and its padding (at
// most 22 bytes), the character column (4), two code groups and blanks (12),
// a mnemonic of at most Mnemonic::kCapacity, and the line end.
constexpr std::size_t kMaxLine = 40 + Mnemonic::kCapacity;

}  // namespace

void append_address(std::string& out, std::uint64_t printaddress) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + 24, printaddress);
  (void)ec;
  const std::size_t digits = static_cast<std::size_t>(end - buf);
  out.append(buf, digits);
  out.append(digits < 5 ? 7 - digits : 2, ' ');
}

std::size_t decode_some(std::string_view window, bool at_end, Counters& counters, std::string& out) {
  // The counters live in a local copy while the loop runs: the line text is
  // written through char pointers, which could otherwise alias them.
  Counters c = counters;
  CodeTable& table = code_table();
  const std::size_t n = window.size();
  // Lines are assembled in a batch on the stack and appended to `out` in
  // large pieces.
  char batch[kBatch];
  char* w = batch;

  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t left = n - pos;
    if (!at_end && left < 8) break;
    const char* p = window.data() + pos;
    const int code1 = left >= 4 ? code_index(p) : -1;
    const CodeInfo* first = code1 >= 0 ? &table.get(code1) : nullptr;
    const bool single = first != nullptr && first->group == Group::single_byte;
    const int code2 = first != nullptr && !single && left >= 8 ? code_index(p + 4) : -1;
    if (first == nullptr || (!single && code2 < 0)) {
      // Digits cut short by the end of the string, or not ASCII digits:
      // decoded from their text.
      out.append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
      pos += decode_one(window, pos, c, out);
      continue;
    }
    if (w > batch + kBatch - kMaxLine) {
      out.append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
    }
    char* const line_start = w;
    w = put_address(w, c.printaddress);
    if (single) {
      std::memcpy(w, table.tails.data() + first->tail, first->tail_len);
      w += first->tail_len;
      advance(c, true);
      pos += 4;
      continue;
    }
    const CodeInfo& second = table.get(code2);
    std::memcpy(w, first->simvol, 2);
    w += first->simvol_len;
    std::memcpy(w, second.simvol, 2);
    w += second.simvol_len;
    *w = ' ';
    std::memcpy(w + 1, p, 4);
    w[5] = ' ';
    std::memcpy(w + 6, p + 4, 4);
    w[10] = ' ';
    w += 11;
    if (first->row != CodeInfo::kNoRow) {
      w = put_row(w, table.rows[first->row], p + 4, static_cast<std::int64_t>(c.printaddress));
      *w++ = '\n';
      advance(c, false);
      pos += 8;
      continue;
    }
    Fetch f;
    f.command1 = std::string_view(p, 4);
    f.command2 = std::string_view(p + 4, 4);
    f.B1 = std::string_view(p, 2);
    f.A1 = std::string_view(p + 2, 2);
    f.B2 = std::string_view(p + 4, 2);
    f.A2 = std::string_view(p + 6, 2);
    f.printaddress = static_cast<std::int64_t>(c.printaddress);
    if (first->group == Group::prefix0412 || first->group == Group::prefix0413 || code1 == 1415) {
      // These texts depend on the second byte alone (the bit test's up to
      // its skip target): each is formed once.
      const SecondByteMemo::Kind kind = first->group == Group::prefix0412   ? SecondByteMemo::prefix0412
                                        : first->group == Group::prefix0413 ? SecondByteMemo::prefix0413
                                                                            : SecondByteMemo::bit_test;
      const SecondByteMemo::Text t = second_byte_memo(kind, code2, f);
      if (t.text.data() != nullptr) {
        std::memcpy(w, t.text.data(), t.text.size());
        w += t.text.size();
        if (t.skip_target) w = put_int(w, static_cast<std::int64_t>(c.printaddress) + 4);
        *w++ = '\n';
      } else {
        w = line_start;
      }
      advance(c, false);
      pos += 8;
      continue;
    }
    Mnemonic mnemonic(w);  // formed in place, in the line
    if (decode_two_byte(first->group, f, mnemonic)) {
      w += mnemonic.size();
      *w++ = '\n';
    } else {
      w = line_start;
    }
    advance(c, false);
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
