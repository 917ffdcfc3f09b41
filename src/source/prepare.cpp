/*
 * Digits flow from the reader through a Normaliser into a DigitSink, which for the intermediate
 * file is a FileSink over a ReplacingFile or a ScratchFile. Which of the two is settled before the
 * source is read, by comparing file identities. Write errors stay in the sink until read_source()
 * asks for them, and a failure returns before the digits are set up for reading back.
 */
#include "source/prepare.h"

#include <sys/stat.h>

#include "io/replacing_file.h"

namespace irga5::source {
namespace {

using F = io::IoFailure;

// The digits of the source, written to a file as they come.
template <typename File>
class FileSink final : public DigitSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  void append(std::string_view digits) override {
    // append() cannot report a failure, so the first errno is kept; after it neither append() nor
    // retract() touches the file.
    if (err_ == 0) err_ = file_.write(digits);
  }
  void retract(std::uint64_t count) override {
    if (err_ == 0) err_ = file_.retract(count);
  }
  int error() const override { return err_; }

 private:
  File& file_;
  int err_ = 0;
};

}  // namespace

io::IoFailure read_source(io::Reader& in, const std::string& inputfile, const text::Codec& codec,
                               DigitSink& digits, F::Object sink_object, const std::string& sink_name) {
  Normaliser normaliser(codec);
  for (;;) {
    std::string_view chunk;
    if (int err = in.next(chunk)) return {F::Op::read, F::Object::source, inputfile, err};
    if (chunk.empty()) break;
    normaliser.push(chunk, digits);
    if (!normaliser.in_long_line()) digits.settle();
    if (digits.error() != 0) return {F::Op::write, sink_object, sink_name, digits.error()};
  }
  // A last line without a line end gives its digits only here, so the error is asked for again: a
  // final "7" arrives as "0007".
  normaliser.finish(digits);
  digits.settle();
  if (digits.error() != 0) return {F::Op::write, sink_object, sink_name, digits.error()};
  // Checked before the caller commits, so a changed source does not replace "tmpfile". No system
  // call failed, hence the errno 0.
  if (!in.unchanged()) return {F::Op::changed, F::Object::source, inputfile, 0};
  return {};
}

io::IoFailure prepare_tmpfile(io::Reader& in, const std::string& inputfile, const text::Codec& codec,
                              io::ScratchFile& scratch, io::Reader& digits_back, bool& into_tmpfile) {
  const std::string name = kTmpfile;
  // By what the source is: the file under the name "tmpfile" here, not a
  // link there, which would be replaced and leave what it points to alone.
  struct stat here {};
  const struct stat& src = in.status();
  // A failed lstat(), as when there is no "tmpfile" yet, makes this true.
  into_tmpfile = !(lstat(name.c_str(), &here) == 0 && S_ISREG(here.st_mode) && S_ISREG(src.st_mode) &&
                   here.st_dev == src.st_dev && here.st_ino == src.st_ino);
  if (!into_tmpfile) {
    if (int err = scratch.open()) return {F::Op::write, F::Object::intermediate, {}, err};
    FileSink digits(scratch);
    if (F f = read_source(in, inputfile, codec, digits, F::Object::intermediate, {})) return f;
    if (int err = scratch.rewind()) return {F::Op::read, F::Object::intermediate, {}, err};
    digits_back.attach(scratch.fd());
    return {};
  }
  io::ReplacingFile tmp;
  if (int err = tmp.open(name)) return {F::Op::write, F::Object::intermediate, name, err};
  FileSink digits(tmp);
  if (F f = read_source(in, inputfile, codec, digits, F::Object::intermediate, name)) return f;
  int fd = -1;
  struct stat written {};
  // Reached only with the whole source read; the returns above destroy tmp uncommitted.
  if (int err = tmp.commit(fd, written)) return {F::Op::write, F::Object::intermediate, name, err};
  digits_back.adopt(fd, written);
  return {};
}

}  // namespace irga5::source
