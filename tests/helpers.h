#pragma once
// Helpers that several test files share: whole files read and written as
// bytes, and the listing lines of a digit string.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "disasm/lister.h"

namespace irga5::testing {

// The bytes of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The listing lines of a digit string, as the streaming lister writes them
// (no header, no checksums).
inline std::string listing_of(std::string_view digits) {
  disasm::Lister lister;
  std::string out;
  lister.push(digits, out);
  lister.finish(out);
  return out;
}

}  // namespace irga5::testing
