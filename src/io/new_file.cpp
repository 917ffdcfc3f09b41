/*
 * Creates a file that starts without a public name, can give it a hidden one, and hands over or
 * disposes of its descriptor. create() must succeed first, as the later steps work on the fd_ it
 * sets. A non-empty hidden_ marks a name this object still has to remove; after a rename,
 * forget_name() must clear it.
 */
#include "io/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "io/fatal_signals.h"

namespace irga5::io {
namespace {

constexpr std::string_view kHiddenPrefix = ".irga5dis-";

// Six random letters and digits for a hidden name.
void random_suffix(char* out) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  // GRND_NONBLOCK fails instead of waiting for the kernel's random pool; time, process id and an
  // address then seed a generator.
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    std::uint64_t x = static_cast<std::uint64_t>(std::time(nullptr)) ^
                      (static_cast<std::uint64_t>(getpid()) << 20) ^ reinterpret_cast<std::uintptr_t>(out);
    for (unsigned char& b : bytes) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  // sizeof counts the closing NUL, hence 62 characters: byte 65 gives index 3, 'd'.
  for (int i = 0; i < 6; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

// Whether the kernel can give an unnamed file a name: through /proc, which
// needs no privilege.
bool can_link_unnamed() { return access("/proc/self/fd", X_OK) == 0; }

}  // namespace

int NewFile::create(const std::string& dir) {
  dir_ = dir;
  if (can_link_unnamed()) {
    fd_ = ::open(dir_.empty() ? "." : dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;  // the directory is the trouble
  }
  // No unnamed files here: a hidden named file, removed if the run fails.
  std::string name = dir_ + std::string(kHiddenPrefix) + "XXXXXX";
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  hidden_ = std::move(name);
  slot_ = register_name(hidden_.c_str());
  return 0;
}

int NewFile::name_hidden() {
  if (!hidden_.empty()) return 0;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir_ + std::string(kHiddenPrefix) + "XXXXXX";
    random_suffix(name.data() + name.size() - 6);
    // Without AT_SYMLINK_FOLLOW this would link the /proc symlink itself. An existing name is
    // never overwritten: EEXIST leads to a new suffix.
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      hidden_ = std::move(name);
      slot_ = register_name(hidden_.c_str());
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int NewFile::close_written() {
  // Duplicated before the close, since an unnamed file vanishes with its last descriptor; 3 keeps
  // clear of the standard streams.
  const int keep = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
  if (keep < 0) return errno;
  const int err = close(fd_) == 0 ? 0 : errno;
  fd_ = keep;
  return err;
}

int NewFile::unname() {
  if (hidden_.empty()) return 0;
  const int err = unlink(hidden_.c_str()) == 0 ? 0 : errno;
  forget_name();
  return err;
}

void NewFile::forget_name() {
  unregister_name(slot_);
  hidden_.clear();
}

int NewFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void NewFile::drop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Empty after forget_name(), so a file already renamed stays.
  if (!hidden_.empty()) unlink(hidden_.c_str());
  forget_name();
}

}  // namespace irga5::io
