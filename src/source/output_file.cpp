#include "source/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace irga5::source {
namespace {

// Writes go out in blocks of 128 KiB: few system calls, and a buffer that
// stays in the processor's cache. Peak memory does not depend on the size of
// the file.
constexpr std::size_t kBlock = 1 << 17;

// Temporary names registered for removal from a signal handler. The strings
// are not touched while registered, so their characters may be read there.
constexpr int kSlots = 4;
const char* volatile g_pending[kSlots] = {};

int register_temp(const char* path) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_pending[i] == nullptr) {
      g_pending[i] = path;
      return i;
    }
  }
  return -1;
}

void unregister_temp(int slot) {
  if (slot >= 0) g_pending[slot] = nullptr;
}

extern "C" void remove_temps_and_die(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    const char* p = g_pending[i];
    if (p != nullptr) unlink(p);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

int write_all(int fd, const char* p, std::size_t n) {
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

mode_t creation_mode(const std::string& final_path) {
  struct stat st;
  if (stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void install_cleanup_handlers() {
  struct sigaction sa {};
  sa.sa_handler = remove_temps_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::open(const std::string& final_path) {
  final_ = final_path;
  const std::size_t slash = final_path.rfind('/');
  temp_ = (slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1)) +
          ".irga5dis-XXXXXX";
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return err;
  }
  slot_ = register_temp(temp_.c_str());
  fchmod(fd_, creation_mode(final_path));
  buf_.reserve(kBlock + kBlock / 2);
  return 0;
}

int OutputFile::write(std::string_view bytes) {
  if (bytes.size() >= kBlock) {
    // A large piece goes to the file as it is, not copied through the buffer.
    if (int err = flush()) return err;
    flushed_ += bytes.size();
    return write_all(fd_, bytes.data(), bytes.size());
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
  const int err = write_all(fd_, buf_.data(), buf_.size());
  flushed_ += buf_.size();
  buf_.clear();
  return err;
}

int OutputFile::commit() {
  int err = flush();
  if (close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && rename(temp_.c_str(), final_.c_str()) != 0) err = errno;
  if (err != 0) {
    discard();
    return err;
  }
  unregister_temp(slot_);
  slot_ = -1;
  temp_.clear();
  return 0;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    unregister_temp(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

}  // namespace irga5::source
