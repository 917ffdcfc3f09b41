#include "io/scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace irga5::io {

int ScratchFile::open() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) + "/" : std::string("/tmp/");
  if (int err = file_.create(dir)) return err;
  // A hidden name where unnamed files are not to be had: unnamed again at once.
  if (int err = file_.unname()) {
    file_.drop();
    return err;
  }
  out_.attach(file_.fd());
  return 0;
}

int ScratchFile::rewind() {
  if (int err = out_.flush()) return err;
  return lseek(file_.fd(), 0, SEEK_SET) < 0 ? errno : 0;
}

int ScratchFile::clear() {
  out_.reset();
  if (ftruncate(file_.fd(), 0) != 0 || lseek(file_.fd(), 0, SEEK_SET) < 0) return errno;
  return 0;
}

}  // namespace irga5::io
