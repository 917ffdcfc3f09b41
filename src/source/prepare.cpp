#include "source/prepare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "source/normalise.h"
#include "source/output_file.h"

namespace irga5::source {

Reader::~Reader() {
  if (fd_ >= 0) close(fd_);
}

int Reader::open(const char* path) {
  // O_NONBLOCK keeps the open of a FIFO that has no writer from hanging;
  // reads are blocking again afterwards.
  fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return errno;
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  buf_.resize(1 << 16);  // 64 KiB a read: the listing made from it stays small too
  return 0;
}

void Reader::adopt(int fd, const struct stat& written) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  read_ = 0;
  written_ = written;
  adopted_ = true;
  buf_.resize(1 << 16);
}

bool Reader::unchanged() const {
  struct stat now {};
  if (!adopted_ || fstat(fd_, &now) != 0) return false;
  return now.st_size == written_.st_size && now.st_mtim.tv_sec == written_.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == written_.st_mtim.tv_nsec && read_ == static_cast<std::uint64_t>(written_.st_size);
}

int Reader::next(std::string_view& chunk) {
  for (;;) {
    const ssize_t n = read(fd_, buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      chunk = {};
      return errno;
    }
    chunk = std::string_view(buf_.data(), static_cast<std::size_t>(n));
    read_ += static_cast<std::uint64_t>(n);
    return 0;
  }
}

namespace {

// The digits of the source, written to the temporary "tmpfile" as they come.
class TmpfileSink final : public DigitSink {
 public:
  explicit TmpfileSink(OutputFile& file) : file_(file) {}
  void append(std::string_view digits) override {
    if (err_ == 0) err_ = file_.write(digits);
  }
  void retract(std::uint64_t count) override {
    if (err_ == 0) err_ = file_.retract(count);
  }
  int error() const { return err_; }

 private:
  OutputFile& file_;
  int err_ = 0;
};

}  // namespace

IoFailure prepare_source(const std::string& inputfile, const text::Codec& codec, Reader& digits_back) {
  using Step = IoFailure::Step;
  Reader in;
  if (int err = in.open(inputfile.c_str())) return {Step::read_source, inputfile, err};
  OutputFile tmp;
  if (int err = tmp.open(kTmpfile)) return {Step::write_tmpfile, kTmpfile, err};

  Normaliser normaliser(codec);
  TmpfileSink digits(tmp);
  for (;;) {
    std::string_view chunk;
    if (int err = in.next(chunk)) return {Step::read_source, inputfile, err};
    if (chunk.empty()) break;
    normaliser.push(chunk, digits);
    if (digits.error() != 0) return {Step::write_tmpfile, kTmpfile, digits.error()};
  }
  normaliser.finish(digits);
  if (digits.error() != 0) return {Step::write_tmpfile, kTmpfile, digits.error()};
  int fd = -1;
  struct stat written {};
  if (int err = tmp.commit(&fd, &written)) return {Step::write_tmpfile, kTmpfile, err};
  digits_back.adopt(fd, written);
  return {};
}

}  // namespace irga5::source
