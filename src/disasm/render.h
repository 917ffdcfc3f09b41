#pragma once
// The renderer: the listing line of one instruction, and its mnemonic text
// from a row. Every line of the listing is laid out here.
// Performance-critical: runs once per instruction of the program. The
// texts of a row and short pieces are copied in their full width, so every
// function here needs room beyond what it writes (see kLineRoom).

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "disasm/address_column.h"
#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/row.h"

namespace irga5::disasm {

// What the fields of a row are made of: the tetrads of the second byte as
// they stand, and the address of the first byte.
struct Operands {
  std::string_view B2, A2;
  std::int64_t printaddress = 0;
};

// The room one listing line may take, full-width copies included: the
// address column (up to 20 digits and their blanks, copied as 32 bytes), the
// character column (4), the code groups and blanks (11), the mnemonic, and
// the line end.
inline constexpr std::size_t kLineRoom = 32 + 4 + 11 + Mnemonic::kCapacity + 1;

// The parts of a listing line, for a view that marks them (a colour).
enum class Part : std::uint8_t { address, chars, codes, mnemonic, target, end };

// Marks nothing: the plain listing.
struct NoPaint {
  constexpr char* operator()(char* w, Part) const { return w; }
};

// The value of a field computed from the values of the tetrads and the
// address: a bit number or a target address. The values have been checked
// by the decoder (decode.h).
constexpr std::int64_t computed_value(Field field, const Operands& op) {
  const std::int64_t next = op.printaddress + 1;  // address of the second byte
  switch (field) {
    case Field::bit:
      return tetrad_value(op.B2) - 8;
    case Field::short_to:
      return next + tetrad_value(op.B2);
    case Field::forward:
      return next + 16 * tetrad_value(op.B2) + tetrad_value(op.A2);
    case Field::backward:
      return next - 16 * tetrad_value(op.B2) - tetrad_value(op.A2);
    case Field::skip:
      return op.printaddress + 4;
    case Field::none:
    case Field::B2:
    case Field::A2:
      break;
  }
  return 0;
}

namespace render_detail {

// Copies `n` bytes; the tables of the decoder are laid out with it when the
// program is compiled.
constexpr void copy(char* w, const char* s, std::size_t n) {
  if (std::is_constant_evaluated()) {
    for (std::size_t i = 0; i < n; ++i) w[i] = s[i];
  } else {
    std::memcpy(w, s, n);
  }
}

template <std::size_t Width>
constexpr char* put(char* w, const Text<Width>& t) {
  copy(w, t.chars, Width);
  return w + t.size;
}

// A piece of at most four bytes: a code group, a tetrad or a character;
// `usual` is its size but near the end of the digit string.
template <std::size_t usual>
constexpr char* put_piece(char* w, std::string_view s) {
  if (s.size() == usual) [[likely]] {
    copy(w, s.data(), usual);
  } else {
    for (std::size_t i = 0; i < s.size(); ++i) w[i] = s[i];
  }
  return w + s.size();
}

[[gnu::noinline]] inline char* put_int(char* w, std::int64_t v) { return std::to_chars(w, w + 24, v).ptr; }

// Writes `s` as it stands, where there is room for it.
inline char* put_str(char* w, std::string_view s) {
  std::memcpy(w, s.data(), s.size());
  return w + s.size();
}

// Appends the decimal text of `v` to `out`.
inline void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  out.append(buf, put_int(buf, v));
}

// A character of the character column, one or two bytes, copied as two:
// every such text has two bytes to read (the table's texts are string
// literals with their terminating NUL, the kept ones have room for two).
constexpr char* put_char(char* w, std::string_view c) {
  copy(w, c.data(), 2);
  return w + c.size();
}

// One field: most are a tetrad copied as it stands.
template <class Paint>
constexpr char* put_field(char* w, Field field, const Operands& op, const Paint& paint) {
  if (field == Field::none) return w;
  if (field <= Field::A2) return put_piece<2>(w, field == Field::B2 ? op.B2 : op.A2);
  if (!is_target(field)) return put_int(w, computed_value(field, op));
  w = paint(w, Part::target);
  w = put_int(w, computed_value(field, op));
  return paint(w, Part::mnemonic);
}

// The text of a row whose fields are at most tetrads copied as they
// stand, both tetrads whole and side by side as the second byte's code
// group: every text and a tetrad for every field are copied in their full
// width, and only what the row has is kept, with no branch on the row's
// shape. Where a field's tetrad lies and how far it moves the text on come
// from small tables, which the compiler cannot turn back into jumps that
// the processor would have to guess.
// Performance-critical: runs for most instructions of a program.
inline char* put_copies(char* w, const Row& row, const Operands& op) {
  static constexpr std::uint8_t kAt[] = {0, 0, 2, 0, 0, 0, 0, 0};     // by Field: A2 two digits on
  static constexpr std::uint8_t kWidth[] = {0, 2, 2, 0, 0, 0, 0, 0};  // none: nothing
  static_assert(std::size(kAt) == static_cast<std::size_t>(Field::skip) + 1);
  const char* second = op.B2.data();
  const auto field = [second](char* p, Field f) {
    const auto i = static_cast<std::size_t>(f);
    std::memcpy(p, second + kAt[i], 2);
    return p + kWidth[i];
  };
  w = put(w, row.before);
  w = field(w, row.first);
  w = put(w, row.between);
  w = field(w, row.second);
  w = put(w, row.after);
  return field(w, row.last);
}

}  // namespace render_detail

// Writes the mnemonic text of `row` with the fields taken from `op`, at
// most Mnemonic::kCapacity bytes with the full-width copies (and what
// `paint` adds around the targets).
template <class Paint = NoPaint>
constexpr char* put_text(char* w, const Row& row, const Operands& op, const Paint& paint = {}) {
  using namespace render_detail;
  if constexpr (std::is_same_v<Paint, NoPaint>) {
    if (row.copies && op.B2.size() == 2 && op.A2.size() == 2 && op.A2.data() == op.B2.data() + 2)
      return put_copies(w, row, op);
  }
  w = put(w, row.before);
  if (row.plain) return w;
  w = put_field(w, row.first, op, paint);
  w = put(w, row.between);
  w = put_field(w, row.second, op, paint);
  w = put(w, row.after);
  return put_field(w, row.last, op, paint);
}

// The second code column of a single-byte line.
inline constexpr std::string_view kSpace2 = "    ";

// Writes what follows the address column on a listing line: the character
// column (the characters of the two bytes), the first code group, the second
// code group (kSpace2 on a single-byte line), the mnemonic text of `row`, and
// the line end.
template <class Paint = NoPaint>
constexpr char* put_body(char* w, std::string_view simvol1, std::string_view simvol2, std::string_view command1,
                         std::string_view command2, const Row& row, const Operands& op, const Paint& paint = {}) {
  using namespace render_detail;
  w = paint(w, Part::chars);
  w = put_char(w, simvol1);
  w = put_char(w, simvol2);
  *w++ = ' ';
  w = paint(w, Part::codes);
  w = put_piece<4>(w, command1);
  *w++ = ' ';
  w = put_piece<4>(w, command2);
  *w++ = ' ';
  w = paint(w, Part::mnemonic);
  w = put_text(w, row, op, paint);
  w = paint(w, Part::end);
  *w++ = '\n';
  return w;
}

// The body of the line of a single-byte instruction, which depends on its
// code group alone: the code table of the decoder (decode.cpp) keeps it for
// every code group, laid out here when the program is compiled.
constexpr SingleByteLine single_byte_line(std::string_view simvol1, std::string_view simvol2, std::string_view command1,
                                          const Row& row) {
  char room[kLineRoom] = {};
  const char* end = put_body(room, simvol1, simvol2, command1, kSpace2, row, {});
  return SingleByteLine(std::string_view(room, static_cast<std::size_t>(end - room)));
}

// Writes one listing line of the decoded instruction `d` in the fetch window
// `f`: the address column, then the body. `paint` may mark where each part
// begins (a colour); the plain listing's NoPaint adds nothing, and there a
// single byte's body is copied whole from the code table.
template <class Paint = NoPaint>
inline char* put_line(char* w, const AddressColumn& address, const Decoded& d, const Fetch& f,
                      const Paint& paint = {}) {
  w = paint(w, Part::address);
  w = address.put(w);
  if (d.single_byte) {
    if constexpr (std::is_same_v<Paint, NoPaint>)
      if (d.line->size != 0) return render_detail::put(w, *d.line);
    return put_body(w, d.simvol1, d.simvol2, f.command1, kSpace2, *d.row, {{}, {}, f.printaddress}, paint);
  }
  return put_body(w, d.simvol1, d.simvol2, f.command1, f.command2, *d.row, {f.B2, f.A2, f.printaddress}, paint);
}

}  // namespace irga5::disasm
