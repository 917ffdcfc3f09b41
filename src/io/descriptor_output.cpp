/*
 * Gathers bytes in out_ and closes only a descriptor held in owned_, so standard output stays
 * open. commit() must come before destruction, because the destructor does not flush.
 */
#include "io/descriptor_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace irga5::io {

DescriptorOutput::~DescriptorOutput() {
  if (owned_ >= 0) close(owned_);
}

void DescriptorOutput::use_standard_output() { out_.attach(STDOUT_FILENO); }

int DescriptorOutput::open_in_place(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) err = EINVAL;
  if (err != 0) {
    close(fd);
    return err;
  }
  owned_ = fd;
  out_.attach(fd);
  return 0;
}

int DescriptorOutput::commit() {
  int err = out_.flush();
  if (owned_ >= 0) {
    // A flush error outranks one from close(). owned_ is cleared either way, so the destructor
    // cannot close a reused number.
    if (close(owned_) != 0 && err == 0) err = errno;
    owned_ = -1;
  }
  return err;
}

}  // namespace irga5::io
