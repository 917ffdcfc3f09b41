#pragma once
// The listing: its header, one line per instruction and the checksum lines,
// all laid out here, in UTF-8. Where the bytes go is decided by the caller.

#include <cstdint>
#include <string>
#include <string_view>

#include "checksum/checksum.h"
#include "disasm/lister.h"

namespace irga5::disasm {

// Appends the header and the empty line after it: the words, two spaces,
// the source's name, four spaces, the date. `shown_name` is the name as it
// is shown to a person (UTF-8, nothing in it that breaks a line), `date`
// DD.MM.YYYY.
void put_header(std::string& out, std::string_view shown_name, std::string_view date);

// Appends the checksum lines of the digit string that `sum` took: the sum
// of all groups and, when the last group is END ("0512"), the sum without it.
void put_checksum_lines(std::string& out, const checksum::Checksum& sum);

// The body of the listing, made as the digit string comes: the instruction
// lines, then the checksum lines.
class Listing {
 public:
  // Takes the next digits of the digit string and appends the lines they
  // complete.
  void push(std::string_view digits, std::string& out);
  // The digit string has ended: appends the last instruction lines and the
  // checksum lines.
  void finish(std::string& out);

 private:
  Lister lister_;
  checksum::Checksum sum_;
};

}  // namespace irga5::disasm
