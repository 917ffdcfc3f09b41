#pragma once
// The directory listing line: every entry of the current directory, quoted
// and escaped so that any name, however odd, shows on one line.

#include <string>
#include <string_view>
#include <vector>

#include "text/codec.h"

namespace irga5::console {

// Quotes one decoded name (code points; an undecodable byte b arrives as
// 0xDC00 + b) and returns the UTF-8 text: single quotes, or double quotes
// when the name holds a single quote and no double quote; backslash and the
// enclosing quote escaped; \t \n \r; other controls and 0x7F as \xNN;
// characters beyond ASCII that are not printable as \xNN, \uNNNN or
// \UNNNNNNNN, the shortest that holds the code.
std::string quote_name(std::u32string_view name);

// "[" + the quoted names joined by ", " + "]".
std::string directory_line(const std::vector<std::string>& raw_names, const text::Codec& codec);

// Reads the entries of `dir` (without "." and "..") in the order the file
// system returns them. Returns 0, or the errno of the failure.
int read_directory(const char* dir, std::vector<std::string>& raw_names);

}  // namespace irga5::console
