#include "disasm/operands.h"

#include <array>
#include <charconv>

namespace irga5::disasm {
namespace {

// Value of the second byte: 16 times its high tetrad plus its low tetrad, or
// -1 when either tetrad has no value.
std::int64_t byte_value(const Fetch& f) {
  const int b = tetrad_value(f.B2);
  const int a = tetrad_value(f.A2);
  if (b < 0 || a < 0) return -1;
  return 16 * std::int64_t{b} + a;
}

// Appends one field; false when a target has no value.
bool append_field(Field field, const Fetch& f, Mnemonic& out) {
  const std::int64_t next = f.printaddress + 1;  // address of the second byte
  switch (field) {
    case Field::none:
      return true;
    case Field::B2:
      out += f.B2;
      return true;
    case Field::A2:
      out += f.A2;
      return true;
    case Field::short_to: {
      const int b = tetrad_value(f.B2);
      if (b < 0) return false;
      append_int(out, next + b);
      return true;
    }
    case Field::forward: {
      const std::int64_t v = byte_value(f);
      if (v < 0) return false;
      append_int(out, next + v);
      return true;
    }
    case Field::backward: {
      const std::int64_t v = byte_value(f);
      if (v < 0) return false;
      append_int(out, next - v);
      return true;
    }
    case Field::skip:
      append_int(out, f.printaddress + 4);
      return true;
  }
  return false;
}

}  // namespace

int tetrad_value(std::string_view t) {
  if (t.empty() || t.size() > 2) return -1;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

void append_int(Mnemonic& out, std::int64_t v) {
  std::array<char, 24> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ec;  // 24 characters hold any 64-bit integer
  out += std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data()));
}

void append_row(const Row& row, const Fetch& f, Mnemonic& out) {
  const std::size_t start = out.size();
  out += row.before;
  if (append_field(row.first, f, out)) {
    out += row.between;
    if (append_field(row.second, f, out)) {
      out += row.after;
      return;
    }
  }
  out.truncate(start);
  out += kUnsupported;
}

}  // namespace irga5::disasm
