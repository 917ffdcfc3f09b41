#include "source/prepare.h"

#include <sys/stat.h>

#include "io/output_file.h"
#include "source/normalise.h"

namespace irga5::source {
namespace {

// The digits of the source, written to the intermediate file as they come.
class FileSink final : public DigitSink {
 public:
  explicit FileSink(io::OutputFile& file) : file_(file) {}
  void append(std::string_view digits) override {
    if (err_ == 0) err_ = file_.write(digits);
  }
  void retract(std::uint64_t count) override {
    if (err_ == 0) err_ = file_.retract(count);
  }
  int error() const { return err_; }

 private:
  io::OutputFile& file_;
  int err_ = 0;
};

}  // namespace

io::IoFailure prepare_source(io::Reader& in, const std::string& inputfile, Intermediate where,
                             const text::Codec& codec, io::Reader& digits_back) {
  using F = io::IoFailure;
  const std::string name = where == Intermediate::tmpfile ? kTmpfile : "";
  const auto write_failed = [&name](int err) { return F{F::Op::write, F::Object::intermediate, name, err}; };
  io::OutputFile tmp;
  if (int err = where == Intermediate::tmpfile ? tmp.open(kTmpfile) : tmp.open_scratch()) return write_failed(err);

  Normaliser normaliser(codec);
  FileSink digits(tmp);
  for (;;) {
    std::string_view chunk;
    if (int err = in.next(chunk)) return {F::Op::read, F::Object::source, inputfile, err};
    if (chunk.empty()) break;
    normaliser.push(chunk, digits);
    if (digits.error() != 0) return write_failed(digits.error());
  }
  normaliser.finish(digits);
  if (digits.error() != 0) return write_failed(digits.error());
  int fd = -1;
  struct stat written {};
  if (int err = tmp.commit(&fd, &written)) return write_failed(err);
  digits_back.adopt(fd, written);
  return {};
}

}  // namespace irga5::source
