#include "io/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "io/fatal_signals.h"
#include "io/write_all.h"

namespace irga5::io {
namespace {

// Writes go out in blocks of 128 KiB: few system calls, and a buffer that
// stays in the processor's cache. Peak memory does not depend on the size of
// the file.
constexpr std::size_t kBlock = 1 << 17;

// The permission bits of the new file: those of the file it replaces, less
// setuid, setgid and sticky, so that no privilege passes to a listing; for a
// new name 0666 & ~umask, as any program that creates a text file gives.
mode_t creation_mode(const std::string& final_path) {
  struct stat st;
  if (stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Six random letters and digits for a hidden name.
void random_suffix(char* out) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    std::uint64_t x = static_cast<std::uint64_t>(std::time(nullptr)) ^
                      (static_cast<std::uint64_t>(getpid()) << 20) ^ reinterpret_cast<std::uintptr_t>(out);
    for (unsigned char& b : bytes) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  for (int i = 0; i < 6; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

constexpr std::string_view kHiddenPrefix = ".irga5dis-";

// Whether the kernel can give an unnamed file a name: through /proc, which
// needs no privilege.
bool can_link_unnamed() { return access("/proc/self/fd", X_OK) == 0; }

}  // namespace

OutputFile::~OutputFile() { discard(); }

int OutputFile::open(const std::string& final_path) {
  final_ = final_path;
  const std::size_t slash = final_path.rfind('/');
  dir_ = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  struct stat st {};
  const bool system_name = final_path.starts_with("/dev/") || final_path.starts_with("/proc/");
  if (stat(final_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || system_name)) {
    // A device, a FIFO or a socket (/dev/null, a pipe to a reader): no file
    // can take its place, so it is written in place; so is a name the
    // system keeps for a stream (/dev/stdout, /proc/self/fd/1), which
    // leads to the file the stream is open on.
    fd_ = ::open(final_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return errno;
    direct_ = true;
    buf_.reserve(kBlock + kBlock / 2);
    return 0;
  }
  const mode_t mode = creation_mode(final_path);
  if (int err = create_in_dir()) return err;
  if (fchmod(fd_, mode) != 0) {
    const int err = errno;
    discard();
    return err;
  }
  return 0;
}

int OutputFile::create_in_dir() {
  if (can_link_unnamed()) {
    fd_ = ::open(dir_.empty() ? "." : dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      unnamed_ = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return errno;  // the directory itself is the trouble, not the file system
    }
  }
  if (fd_ < 0) {
    // No unnamed files here: a hidden named file, removed if the run fails.
    named_ = dir_ + std::string(kHiddenPrefix) + "XXXXXX";
    fd_ = mkostemp(named_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      named_.clear();
      return err;
    }
    slot_ = register_name(named_.c_str());
  }
  buf_.reserve(kBlock + kBlock / 2);
  return 0;
}

int OutputFile::open_scratch() {
  scratch_ = true;
  const char* tmpdir = std::getenv("TMPDIR");
  dir_ = tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) + "/" : std::string("/tmp/");
  if (int err = create_in_dir()) return err;
  if (!named_.empty()) {
    // A hidden name where unnamed files are not to be had: unnamed again at once.
    unlink(named_.c_str());
    unregister_name(slot_);
    named_.clear();
  }
  return 0;
}

int OutputFile::write(std::string_view bytes) {
  if (bytes.size() >= kBlock) {
    // A large piece goes to the file as it is, not copied through the buffer.
    if (int err = flush()) return err;
    flushed_ += bytes.size();
    return write_all(fd_, bytes);
  }
  buf_.append(bytes);
  return buf_.size() >= kBlock ? flush() : 0;
}

int OutputFile::retract(std::uint64_t count) {
  if (count <= buf_.size()) {
    buf_.resize(buf_.size() - static_cast<std::size_t>(count));
    return 0;
  }
  count -= buf_.size();
  buf_.clear();
  flushed_ -= count < flushed_ ? count : flushed_;
  const auto size = static_cast<off_t>(flushed_);
  if (ftruncate(fd_, size) != 0 || lseek(fd_, size, SEEK_SET) < 0) return errno;
  return 0;
}

int OutputFile::flush() {
  const int err = write_all(fd_, buf_);
  flushed_ += buf_.size();
  buf_.clear();
  return err;
}

// Gives the unnamed file `fd` a hidden name in the target's directory.
int OutputFile::link_in(int fd) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir_ + std::string(kHiddenPrefix) + "XXXXXX";
    random_suffix(name.data() + name.size() - 6);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      named_ = std::move(name);
      slot_ = register_name(named_.c_str());
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int OutputFile::commit(int* reread, struct stat* written) {
  if (reread != nullptr) *reread = -1;
  int err = flush();
  if (direct_) {
    if (err == 0 && reread != nullptr) err = ESPIPE;  // what went in cannot be read back
    if (close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    direct_ = false;
    return err;
  }
  // A second descriptor outlives the close: it names the unnamed file for
  // linkat and serves the caller's reading back.
  int keep = -1;
  if (err == 0 && (unnamed_ || reread != nullptr)) {
    keep = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    if (keep < 0) err = errno;
  }
  if (err == 0 && written != nullptr && fstat(fd_, written) != 0) err = errno;
  // close() is where some file systems report a failed write.
  if (close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && unnamed_ && !scratch_) err = link_in(keep);
  if (err == 0 && !scratch_ && rename(named_.c_str(), final_.c_str()) != 0) err = errno;
  if (err != 0) {
    if (keep >= 0) close(keep);
    discard();
    return err;
  }
  unregister_name(slot_);
  named_.clear();
  unnamed_ = false;
  if (reread != nullptr) {
    if (lseek(keep, 0, SEEK_SET) < 0) {
      err = errno;
      close(keep);
      return err;
    }
    *reread = keep;
  } else if (keep >= 0) {
    close(keep);
  }
  return 0;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  direct_ = false;
  if (!named_.empty()) {
    unlink(named_.c_str());
    unregister_name(slot_);
    named_.clear();
  }
  unnamed_ = false;
}

}  // namespace irga5::io
