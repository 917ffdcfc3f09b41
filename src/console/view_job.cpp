/*
 * Makes the listing in one or two passes over a digit string prepared from the source. The first
 * pass runs only when the views need checks: it feeds the branch collector, then rewinds the
 * digits. The second hands the same digits and the collected branches to ViewListing, whose text
 * goes out after each piece.
 */
#include "console/view_job.h"

#include <unistd.h>

#include "disasm/branches.h"
#include "io/output_file.h"
#include "io/write_all.h"
#include "source/prepare.h"

namespace irga5::console {
namespace {

using F = io::IoFailure;

// Where the listing's bytes go: a file that appears only when complete, or
// standard output; text is converted to the locale's encoding at a line end.
class Destination {
 public:
  // Path and codec are kept by reference and must outlive this object. An empty path means
  // standard output, and file_ is then never opened.
  Destination(const std::string& path, const text::Codec& codec) : path_(path), codec_(codec) {}
  int open() { return path_.empty() ? 0 : file_.open(path_); }
  int flush() {
    if (codec_.utf8()) {
      const int err = put(text_);
      text_.clear();
      return err;
    }
    encoded_.clear();
    codec_.encode(text_, encoded_);
    text_.clear();
    return put(encoded_);
  }
  int raw(std::string_view bytes) {
    // Pending text goes first, so the raw bytes, which skip the conversion, land after it.
    if (int err = flush()) return err;
    return put(bytes);
  }
  int commit() { return path_.empty() ? 0 : file_.commit(); }
  std::string& text() { return text_; }
  F failure(int err) const {
    if (path_.empty()) return {F::Op::write, F::Object::standard_output, {}, err};
    return {F::Op::write, F::Object::listing, path_, err};
  }

 private:
  int put(std::string_view bytes) { return path_.empty() ? io::write_all(STDOUT_FILENO, bytes) : file_.write(bytes); }

  const std::string& path_;
  const text::Codec& codec_;
  io::OutputFile file_;
  std::string text_;
  std::string encoded_;
};

}  // namespace

io::IoFailure make_view_listing(io::Reader& source, const std::string& inputfile, const std::string& listing,
                                std::string_view date, const text::Codec& codec, ViewJob& job) {
  io::Reader digits;
  if (F f = source::prepare_source(source, inputfile, source::Intermediate::scratch, codec, digits)) return f;
  const auto read_failed = [](int err) { return F{F::Op::read, F::Object::intermediate, {}, err}; };

  // First reading: the branches and the verdicts on their targets.
  disasm::BranchCollector collector(job.views.origin);
  if (job.views.checks()) {
    bool fits = true;
    for (;;) {
      std::string_view chunk;
      if (int err = digits.next(chunk)) return read_failed(err);
      if (chunk.empty()) break;
      if (!(fits = collector.push(chunk))) break;
    }
    // finish can fail even if each push fitted, as it decodes the digits still held back.
    if (!fits || !collector.finish(job.views.jumps)) {
      // The result returned here is the same as for success, so the caller has to look at this
      // flag too. The destination is not open yet.
      job.too_many_branches = true;
      return {};
    }
    // The first pass stopped at the end of the digits; without the rewind the second would get an
    // empty piece at once.
    if (int err = digits.rewind()) return read_failed(err);
  }

  // Second reading: the lines.
  Destination out(listing, codec);
  if (int err = out.open()) return out.failure(err);
  out.text() = "Дизассемблирование файла  ";
  if (int err = out.raw(inputfile)) return out.failure(err);
  out.text() += "    ";
  out.text() += date;
  out.text() += "\n\n";
  disasm::ViewListing view(job.views, collector.branches());
  for (;;) {
    std::string_view chunk;
    if (int err = digits.next(chunk)) return read_failed(err);
    if (chunk.empty()) break;
    view.push(chunk, out.text());
    if (int err = out.flush()) return out.failure(err);
  }
  // Checked after the last read and before commit, so a listing made from changed digits does not
  // get its name. On standard output the earlier lines are already written by then.
  if (!digits.unchanged()) return {F::Op::changed, F::Object::intermediate, {}, 0};
  view.finish(out.text());
  if (int err = out.flush()) return out.failure(err);
  if (int err = out.commit()) return out.failure(err);
  return {};
}

}  // namespace irga5::console
