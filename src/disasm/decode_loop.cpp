#include "disasm/decode_loop.h"

#include <charconv>
#include <cstring>

#include "disasm/code_cache.h"
#include "disasm/dispatch.h"
#include "disasm/fetch.h"
#include "disasm/groups.h"
#include "disasm/operands.h"

namespace irga5::disasm {
namespace {

constexpr std::string_view kSpace2 = "    ";  // second code column of a single-byte line

std::string_view piece(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos >= s.size()) return {};
  return s.substr(pos, n);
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
