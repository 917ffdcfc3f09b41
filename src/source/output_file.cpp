#include "source/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace irga5::source {
namespace {

// Writes go out in blocks of 128 KiB: few system calls, and a buffer that
// stays in the processor's cache. Peak memory does not depend on the size of
// the file.
constexpr std::size_t kBlock = 1 << 17;

// Hidden names registered for removal from a signal handler. The strings
// are not touched while registered, so their characters may be read there.
constexpr int kSlots = 4;
const char* volatile g_pending[kSlots] = {};

int register_name(const char* path) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_pending[i] == nullptr) {
      g_pending[i] = path;
      return i;
    }
  }
  return -1;
}

void unregister_name(int& slot) {
  if (slot >= 0) g_pending[slot] = nullptr;
  slot = -1;
}

extern "C" void remove_names_and_die(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    const char* p = g_pending[i];
    if (p != nullptr) unlink(p);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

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

int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

void install_cleanup_handlers() {
  struct sigaction sa {};
  sa.sa_handler = remove_names_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    // A signal ignored by whoever started the program (nohup, a background
    // job of a script, trap '') stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::open(const std::string& final_path) {
  final_ = final_path;
  const std::size_t slash = final_path.rfind('/');
  dir_ = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  const mode_t mode = creation_mode(final_path);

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
  if (fchmod(fd_, mode) != 0) {
    const int err = errno;
    discard();
    return err;
  }
  buf_.reserve(kBlock + kBlock / 2);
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
  if (err == 0 && unnamed_) err = link_in(keep);
  if (err == 0 && rename(named_.c_str(), final_.c_str()) != 0) err = errno;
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
  if (!named_.empty()) {
    unlink(named_.c_str());
    unregister_name(slot_);
    named_.clear();
  }
  unnamed_ = false;
}

}  // namespace irga5::source
