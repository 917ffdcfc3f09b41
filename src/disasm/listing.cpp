/*
 * Lays out the listing's text; each piece of digits goes to both the checksum and the lister, so
 * the sum needs no second pass.
 */
#include "disasm/listing.h"

#include <charconv>

namespace irga5::disasm {
namespace {

void append_uint(std::string& out, std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room here.
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

void put_header(std::string& out, std::string_view shown_name, std::string_view date) {
  out += "Дизассемблирование файла  ";
  out += shown_name;
  out += "    ";
  out += date;
  out += "\n\n";
}

void Listing::push(std::string_view digits, std::string& out) {
  sum_.push(digits);
  lister_.push(digits, out);
}

void put_checksum_lines(std::string& out, const checksum::Checksum& sum) {
  const std::uint64_t ks = sum.ks();
  out += "Контрольная сумма всех байт:  ";
  append_uint(out, ks);
  out += '\n';
  if (sum.last_group() == "0512") {
    // The final END instruction's group added 05 + 12.
    out += "Контрольная сумма без кода 0512:  ";
    append_uint(out, ks - 17);
    out += '\n';
  }
}

void Listing::finish(std::string& out) {
  // Must come first: the digits still held can yield instruction lines, which belong above the
  // sums.
  lister_.finish(out);
  put_checksum_lines(out, sum_);
}

}  // namespace irga5::disasm
