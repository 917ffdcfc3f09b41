#include "console/listing_job.h"

#include "disasm/listing.h"

namespace irga5::console {

std::string listing_name(std::string_view inputfile) {
  // The first "." of the last component: a dot in a directory's name or in
  // "./" leaves the listing beside its source.
  const std::size_t slash = inputfile.rfind('/');
  const std::size_t dot = inputfile.find('.', slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(inputfile.substr(0, dot)) + ".diz";
}

bool is_own_source(const std::string& listing, const struct stat& source) {
  struct stat st {};
  return stat(listing.c_str(), &st) == 0 && st.st_dev == source.st_dev && st.st_ino == source.st_ino;
}

io::IoFailure make_listing(io::Reader& source, const std::string& inputfile, source::Intermediate where,
                           const std::string& listing, std::string_view date, const text::Codec& codec) {
  io::Reader digits;
  if (io::IoFailure f = source::prepare_source(source, inputfile, where, codec, digits)) return f;
  const std::string_view digits_name = where == source::Intermediate::tmpfile ? source::kTmpfile : "";
  return disasm::write_listing(digits, digits_name, listing, {inputfile, date}, codec);
}

}  // namespace irga5::console
