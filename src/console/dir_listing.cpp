/*
 * Streams the names in an opened directory as one bracketed, comma-separated line, in the order
 * readdir gives them, unsorted. open() must have succeeded before write_line(), which reads the
 * shared handle through to its end.
 */
#include "console/dir_listing.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "text/shown_name.h"

namespace irga5::console {

std::string quote_name(std::u32string_view name) {
  const bool has_single = name.find(U'\'') != std::u32string_view::npos;
  const bool has_double = name.find(U'"') != std::u32string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';

  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(quote);
  text::append_escaped(out, name, static_cast<char32_t>(quote));
  out.push_back(quote);
  return out;
}

DirectoryStream::~DirectoryStream() {
  if (dir_ != nullptr) closedir(dir_);
}

int DirectoryStream::open(const char* dir) {
  dir_ = opendir(dir);
  return dir_ == nullptr ? errno : 0;
}

int DirectoryStream::write_line(const text::Codec& codec, const std::function<void(std::string_view)>& put) {
  put("[");
  bool first = true;
  std::string piece;
  for (;;) {
    // readdir returns null both at the end and on failure, and only a failure sets errno. It is
    // cleared before each call because the decoding or put() may have left a value there.
    errno = 0;
    const dirent* e = readdir(dir_);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    piece = first ? "" : ", ";
    first = false;
    piece += quote_name(codec.decode_escaped(e->d_name));
    put(piece);
  }
  if (errno != 0) return errno;
  put("]");
  return 0;
}

}  // namespace irga5::console
