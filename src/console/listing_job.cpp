#include "console/listing_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "assemble/asm_writer.h"
#include "disasm/branches.h"
#include "disasm/listing.h"
#include "disasm/view_listing.h"
#include "io/block.h"
#include "io/descriptor_output.h"
#include "io/large_pages.h"
#include "io/replacing_file.h"
#include "io/scratch_file.h"
#include "source/prepare.h"
#include "source/settled_digits.h"
#include "text/shown_name.h"

namespace irga5::console {
namespace {

using F = io::IoFailure;

// A regular source at least this long is large: its listing takes its room
// on the disk ahead (io/replacing_file.h).
constexpr off_t kLargeSource = 1 << 20;

// Digits handed to a listing at once: their text (a plain line is about
// three bytes a digit, a line of the views up to about fifteen) is handed
// on before the next are taken, so that it stays within the room taken for
// it once. Every page the program touches costs a fault.
constexpr std::size_t kDigitsAtOnce = 1 << 14;
constexpr std::size_t kTextRoom = 2 * io::kBlock + 15 * kDigitsAtOnce;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A failure of the scratch file (the only intermediate file without a
// name) is told with the directory it was made in, which TMPDIR chooses.
Problem failed(const F& f) {
  if (f.object == F::Object::intermediate && f.file.empty()) return {Problem::Kind::scratch, f, {}, 0, {}};
  return {Problem::Kind::io, f, {}, 0, {}};
}

// Where the listing's bytes go, in the locale's encoding: the output its
// target names, opened once, and the text laid out for it, handed on a
// block at a time.
class Destination {
 public:
  Destination(const Target& target, const text::Codec& codec, bool large)
      : target_(target), codec_(codec), large_(large) {
    text_.reserve(kTextRoom);
  }

  int open() {
    switch (target_.kind) {
      case Target::Kind::standard_output: {
        auto stream = std::make_unique<io::DescriptorOutput>();
        stream->use_standard_output();
        out_ = std::move(stream);
        return 0;
      }
      case Target::Kind::replace: {
        auto file = std::make_unique<io::ReplacingFile>();
        if (int err = file->open(target_.path)) return err;
        if (large_) file->expect_large();
        out_ = std::move(file);
        return 0;
      }
      case Target::Kind::in_place: {
        auto stream = std::make_unique<io::DescriptorOutput>();
        if (int err = stream->open_in_place(target_.path)) return err;
        out_ = std::move(stream);
        return 0;
      }
    }
    return 0;
  }
  // The listing text (UTF-8) not yet handed on; it ends at a line end
  // whenever it is handed on.
  std::string& text() { return text_; }
  // Hands the text on once it holds a block. Returns 0 or an errno.
  int flush_if_full() { return text_.size() >= io::kBlock ? hand_on() : 0; }
  // Hands on the rest of the text and makes the listing final. Returns 0
  // or an errno.
  int finish() {
    if (int err = hand_on()) return err;
    return out_->commit();
  }

  Problem failure(int err) const {
    if (target_.kind == Target::Kind::standard_output)
      return failed({F::Op::write, F::Object::standard_output, {}, err});
    return failed({F::Op::write, F::Object::listing, target_.path, err});
  }

 private:
  int hand_on() {
    if (text_.empty()) return 0;
    int err;
    if (codec_.utf8()) {
      err = out_->write(text_);
    } else {
      encoded_.clear();
      codec_.encode(text_, encoded_);
      err = out_->write(encoded_);
    }
    text_.clear();
    return err;
  }

  const Target& target_;
  const text::Codec& codec_;
  const bool large_;
  std::unique_ptr<io::Output> out_;
  std::string text_;
  std::string encoded_;
};

// Pushes `digits` into `listing` (a Listing or a ViewListing); its text
// goes to `out` a block at a time. Returns 0 or the errno of a write.
template <class Listing>
int push_digits(std::string_view digits, Listing& listing, Destination& out) {
  for (std::size_t at = 0; at < digits.size(); at += kDigitsAtOnce) {
    listing.push(digits.substr(at, kDigitsAtOnce), out.text());
    if (int err = out.flush_if_full()) return err;
  }
  return 0;
}

// Reads the digit string that `digits` reads to its end into `listing`.
template <class Listing>
Problem list_digits(io::Reader& digits, const std::string& name, Listing& listing, Destination& out) {
  for (;;) {
    std::string_view chunk;
    if (int err = digits.next(chunk)) return failed({F::Op::read, F::Object::intermediate, name, err});
    if (chunk.empty()) return {};
    if (int err = push_digits(chunk, listing, out)) return out.failure(err);
  }
}

// The dialogue's route: the digits are written to "tmpfile" and read back
// from it (or from a scratch file, for a source that is "tmpfile" itself).
Problem through_tmpfile(Source& source, Destination& out, const text::Codec& codec) {
  io::Reader digits;
  io::ScratchFile scratch;
  bool into_tmpfile = true;
  if (F f = source::prepare_tmpfile(source.reader, source.name, codec, scratch, digits, into_tmpfile))
    return failed(f);
  // The listing is created only once the whole source has been read.
  if (int err = out.open()) return out.failure(err);
  disasm::Listing listing;
  const std::string tmpfile = into_tmpfile ? source::kTmpfile : "";
  if (Problem p = list_digits(digits, tmpfile, listing, out)) return p;
  // The digits must be this run's own: their file has a name now, and
  // another program may have written to it through that name meanwhile.
  if (!digits.unchanged()) return failed({F::Op::changed, F::Object::intermediate, tmpfile, 0});
  listing.finish(out.text());
  return {};
}

// The settled digits of the one pass: into the listing, its text on to
// the output.
class IntoListing final : public source::SettledSink {
 public:
  IntoListing(disasm::Listing& listing, Destination& out) : listing_(listing), out_(out) {}
  int take(std::string_view digits) override { return push_digits(digits, listing_, out_); }

 private:
  disasm::Listing& listing_;
  Destination& out_;
};

// The command line's route: source, normaliser, decoder and listing in one
// pass.
Problem one_pass(Source& source, Destination& out, const text::Codec& codec) {
  if (int err = out.open()) return out.failure(err);
  disasm::Listing listing;
  IntoListing into(listing, out);
  source::SettledDigits digits(into);
  if (F f = source::read_source(source.reader, source.name, codec, digits, F::Object::intermediate, {}))
    return digits.failed_next() ? out.failure(f.err) : failed(f);
  if (digits.taken() == 0) return {Problem::Kind::no_code_group, {}, source.name, 0, {}};
  listing.finish(out.text());
  return {};
}

// The settled digits of the views' first reading: their branches are
// collected, and they are kept in the scratch file for the second.
class IntoBranches final : public source::SettledSink {
 public:
  IntoBranches(disasm::BranchCollector& collector, bool collect, io::ScratchFile& scratch)
      : collector_(collector), collect_(collect), scratch_(scratch) {}
  int take(std::string_view digits) override {
    if (collect_ && fits_) fits_ = collector_.push(digits);
    return scratch_.write(digits);
  }
  // False once the program has more branches than the views keep.
  bool fits() const { return fits_; }

 private:
  disasm::BranchCollector& collector_;
  const bool collect_;
  io::ScratchFile& scratch_;
  bool fits_ = true;
};

// The first reading of the views and of the assembler source: the digit
// string goes to a scratch file, and the branches are collected on the
// way when `collect`; `fits` tells whether they all were.
Problem first_reading(Source& source, const text::Codec& codec, io::ScratchFile& scratch,
                      disasm::BranchCollector& collector, bool collect, bool& fits) {
  if (int err = scratch.open()) return failed({F::Op::write, F::Object::intermediate, {}, err});
  IntoBranches into(collector, collect, scratch);
  source::SettledDigits digits(into);
  if (F f = source::read_source(source.reader, source.name, codec, digits, F::Object::intermediate, {}))
    return failed(f);
  if (digits.taken() == 0) return {Problem::Kind::no_code_group, {}, source.name, 0, {}};
  fits = !collect || (into.fits() && collector.finish());
  if (int err = scratch.rewind()) return failed({F::Op::read, F::Object::intermediate, {}, err});
  return {};
}

// The reading views: the digit string goes to a scratch file, which is
// read for the lines once the branches are known, so that memory grows
// only with the number of branches.
Problem with_views(Source& source, Destination& out, const text::Codec& codec, const disasm::ViewOptions& views) {
  io::ScratchFile scratch;
  // First reading: the branches and the verdicts on their targets.
  io::LargePages large;
  disasm::BranchCollector collector(views.origin, views.jumps, &large);
  bool fits = true;
  if (Problem p = first_reading(source, codec, scratch, collector, views.checks(), fits)) return p;
  if (!fits) return {Problem::Kind::too_many_branches, {}, source.name, 0, {}};

  // Second reading: the lines, then the cross-reference a piece at a time.
  io::Reader again;
  again.attach(scratch.fd());
  if (int err = out.open()) return out.failure(err);
  disasm::ViewListing view(views, collector.branches());
  if (Problem p = list_digits(again, {}, view, out)) return p;
  view.finish_lines(out.text());
  for (bool more = true; more;) {
    more = view.put_xref(out.text());
    if (int err = out.flush_if_full()) return out.failure(err);
  }
  return {};
}

// The assembler source: the branches first, for the labels, then the
// lines. A program with more branches than are kept gets no labels of
// its own; its branches keep their numbers, which assemble the same.
Problem as_assembler(Source& source, Destination& out, const text::Codec& codec, const assemble::AsmOptions& opts) {
  io::ScratchFile scratch;
  io::LargePages large;
  disasm::BranchCollector collector(opts.origin, false, &large);
  bool fits = true;
  if (Problem p = first_reading(source, codec, scratch, collector, true, fits)) return p;
  const disasm::Branches none;
  io::Reader again;
  again.attach(scratch.fd());
  if (int err = out.open()) return out.failure(err);
  assemble::AsmWriter writer(opts, fits ? collector.branches() : none);
  writer.start(out.text());
  if (Problem p = list_digits(again, {}, writer, out)) return p;
  writer.finish(out.text());
  return {};
}

}  // namespace

std::string listing_name(std::string_view inputfile, std::string_view extension) {
  // The first "." of the last component: a dot in a directory's name or in
  // "./" leaves the listing beside its source.
  const std::size_t slash = inputfile.rfind('/');
  const std::size_t dot = inputfile.find('.', slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(inputfile.substr(0, dot)) + std::string(extension);
}

int open_source(const std::string& name, bool standard_input, Source& source) {
  source.name = name;
  if (standard_input) {
    source.reader.open_standard_input();
    return 0;
  }
  return source.reader.open(name.c_str());
}

Problem choose_target(const std::string& name, bool named_by_user, const Source& source, Target& target) {
  target = {Target::Kind::replace, name};
  struct stat st {};
  if (name == "-") {
    target = {Target::Kind::standard_output, {}};
  } else if (named_by_user && stat(name.c_str(), &st) == 0) {
    // A name for the stream the program writes to anyway (/dev/stdout,
    // /proc/self/fd/1, the very file standard output is open on): written
    // through that descriptor, so that ">>" appends and what the stream
    // held before stays.
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) == 0 && same_file(st, out))
      target = {Target::Kind::standard_output, {}};
    else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
      target = {Target::Kind::in_place, name};
  }
  if (target.kind == Target::Kind::replace && lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISLNK(st.st_mode))
    return {Problem::Kind::not_a_file, {}, name, st.st_mode, {}};

  // Never over its own source: the listing would destroy what it lists.
  // What a new file replaces is the entry of its name, never what a link
  // there points to, so the entry itself is compared (lstat): a symbolic
  // link to the source is replaced and the source kept.
  const struct stat& src = source.reader.status();
  if (!S_ISREG(src.st_mode)) return {};
  const bool own = target.kind == Target::Kind::standard_output
                       ? fstat(STDOUT_FILENO, &st) == 0 && same_file(st, src)
                       : lstat(name.c_str(), &st) == 0 && same_file(st, src);
  if (own) return {Problem::Kind::own_source, {}, source.name, 0, name};
  return {};
}

Problem make_listing(Source& source, const Target& target, Route route, std::string_view date,
                     const text::Codec& codec, const disasm::ViewOptions* views,
                     const assemble::AsmOptions* asm_options) {
  // A listing is about three times as long as its source, more with views.
  const struct stat& st = source.reader.status();
  Destination out(target, codec, S_ISREG(st.st_mode) && st.st_size >= kLargeSource);
  // The assembler source has the header as a comment.
  if (route == Route::assembler) out.text() += "; ";
  disasm::put_header(out.text(), text::shown_name(source.name, codec), date);
  Problem p;
  switch (route) {
    case Route::tmpfile: p = through_tmpfile(source, out, codec); break;
    case Route::one_pass: p = one_pass(source, out, codec); break;
    case Route::views: p = with_views(source, out, codec, *views); break;
    case Route::assembler: p = as_assembler(source, out, codec, *asm_options); break;
  }
  if (p) return p;
  if (int err = out.finish()) return out.failure(err);
  return {};
}

Problem write_whole(const Target& target, TextPieces& pieces, const text::Codec& codec) {
  Destination out(target, codec, false);
  if (int err = out.open()) return out.failure(err);
  while (pieces.put_next(out.text(), io::kBlock)) {
    if (int err = out.flush_if_full()) return out.failure(err);
  }
  if (int err = out.finish()) return out.failure(err);
  return {};
}

void report(Console& con, const Problem& p) {
  switch (p.kind) {
    case Problem::Kind::none:
      return;
    case Problem::Kind::io:
      con.report(p.io);
      return;
    case Problem::Kind::own_source:
      if (p.listing == p.file) con.error("файл листинга совпадает с исходным файлом", p.file);
      else con.error("файл листинга " + con.quote(p.listing) + " совпадает с исходным файлом", p.file);
      return;
    case Problem::Kind::scratch: {
      // Where io/scratch_file.h makes it.
      const char* tmpdir = std::getenv("TMPDIR");
      const bool set = tmpdir != nullptr && *tmpdir != '\0';
      std::string what = p.io.op == F::Op::read ? "не удалось прочитать" : "не удалось записать";
      what += " промежуточный файл в каталоге ";
      what += set ? "TMPDIR " + con.quote(tmpdir) : con.quote("/tmp") + " (TMPDIR не задан)";
      con.error(what, {}, p.io.err);
      return;
    }
    case Problem::Kind::not_a_file: {
      const char* what = S_ISDIR(p.type)    ? "это каталог"
                         : S_ISFIFO(p.type) ? "это именованный канал, а не обычный файл"
                         : S_ISSOCK(p.type) ? "это сокет, а не обычный файл"
                                            : "это устройство, а не обычный файл";
      con.error("не удалось записать файл листинга", p.file, std::string_view(what));
      return;
    }
    case Problem::Kind::too_many_branches:
      con.error("листинг не записан: в программе", p.file,
                "больше " + std::to_string(disasm::Branches::kMaxBranches) +
                    " переходов, для --jumps и --xref это слишком много");
      return;
    case Problem::Kind::no_code_group:
      con.error("листинг не записан: в файле", p.file,
                std::string_view("нет ни одной кодовой группы (строки из одних цифр)"));
      return;
  }
}

}  // namespace irga5::console
