#pragma once
// The listing: its header, one line per instruction and the checksum lines,
// all laid out here. Text is UTF-8 inside and written in the locale's
// encoding; the source name in the header is written as the bytes typed.

#include <cstdint>
#include <string>
#include <string_view>

#include "checksum/checksum.h"
#include "disasm/lister.h"
#include "io/failure.h"
#include "io/reader.h"
#include "text/codec.h"

namespace irga5::disasm {

// The body of the listing, made as the digit string comes: the instruction
// lines, then the checksum lines. UTF-8.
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

struct ListingHeader {
  std::string_view inputfile;  // the source's name as typed
  std::string_view date;       // DD.MM.YYYY
};

// Writes the whole listing of the digit string that `digits` reads to its
// end: to the file `path`, which appears under its name only when
// complete, or to standard output when `path` is empty. `digits_name`
// names the file the digits come from in a message ("" when it has none).
// A digit string that another program changed meanwhile is refused.
io::IoFailure write_listing(io::Reader& digits, std::string_view digits_name, const std::string& path,
                            const ListingHeader& header, const text::Codec& codec);

}  // namespace irga5::disasm
