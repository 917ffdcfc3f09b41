#pragma once
// The directory listing line: every entry of the current directory, quoted
// and escaped so that any name, however odd, shows on one line.

#include <dirent.h>

#include <functional>
#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::console {

// Quotes one decoded name (code points; an undecodable byte b arrives as
// 0xDC00 + b) and returns the UTF-8 text: single quotes, or double quotes
// when the name holds a single quote and no double quote; backslash and the
// enclosing quote escaped; \t \n \r; other controls and 0x7F as \xNN;
// characters beyond ASCII that are not printable as \xNN, \uNNNN or
// \UNNNNNNNN, the shortest that holds the code.
std::string quote_name(std::u32string_view name);

// The directory line of a directory of any size, made a name at a time, so
// that memory does not grow with the number of entries.
class DirectoryStream {
 public:
  DirectoryStream() = default;
  ~DirectoryStream();
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  // Opens `dir`. Returns 0 or an errno.
  int open(const char* dir);
  // Hands the directory line to `put` in pieces of UTF-8, "[" first and "]"
  // last. Returns 0, or the errno of a failed read, after which the line is
  // cut short.
  int write_line(const text::Codec& codec, const std::function<void(std::string_view)>& put);

 private:
  DIR* dir_ = nullptr;
};

}  // namespace irga5::console
