#include "source/prepare.h"

#include <fcntl.h>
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

int Reader::next(std::string_view& chunk) {
  for (;;) {
    const ssize_t n = read(fd_, buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      chunk = {};
      return errno;
    }
    chunk = std::string_view(buf_.data(), static_cast<std::size_t>(n));
    return 0;
  }
}

Failure prepare_source(const std::string& inputfile, const text::Codec& codec) {
  Reader in;
  if (int err = in.open(inputfile.c_str())) return {Failure::What::read_source, err};
  OutputFile tmp;
  if (int err = tmp.open(kTmpfile)) return {Failure::What::write_tmpfile, err};

  Normaliser normaliser(codec);
  std::string digits;
  for (;;) {
    std::string_view chunk;
    if (int err = in.next(chunk)) return {Failure::What::read_source, err};
    if (chunk.empty()) break;
    normaliser.push(chunk, digits);
    if (digits.size() >= (1 << 16)) {
      if (int err = tmp.write(digits)) return {Failure::What::write_tmpfile, err};
      digits.clear();
    }
  }
  normaliser.finish(digits);
  if (int err = tmp.write(digits)) return {Failure::What::write_tmpfile, err};
  if (int err = tmp.commit()) return {Failure::What::write_tmpfile, err};
  return {};
}

}  // namespace irga5::source
