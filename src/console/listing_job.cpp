#include "console/listing_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stop_token>
#include <system_error>
#include <thread>

#include "checksum/checksum.h"
#include "disasm/branches.h"
#include "disasm/cross_reference.h"
#include "disasm/listing.h"
#include "io/block_queue.h"
#include "io/descriptor_output.h"
#include "io/replacing_file.h"
#include "io/scratch_file.h"
#include "io/write_behind.h"
#include "source/normalise.h"
#include "source/prepare.h"
#include "text/shown_name.h"

namespace irga5::console {
namespace {

using F = io::IoFailure;

// Listing text is handed on to its destination in pieces of about this
// size: as large as the output files' own blocks, so that they write it
// as it is instead of copying it first.
constexpr std::size_t kTextBlock = 1 << 17;

// Digits are handed from the reading thread to the decoder in blocks of
// about this size: long enough for the decoder to cut in two (see
// disasm/split_decoder.h) without waking its second thread too often.
constexpr std::size_t kDigitBlock = 1 << 17;

// Digits walked at once for the lines of the reading views.
constexpr std::size_t kViewPiece = 1 << 17;

// A regular source at least this long is large: it is read on a thread of
// its own, and its listing takes its room on the disk ahead (io/replacing_file.h).
constexpr off_t kLargeSource = 1 << 20;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Problem failed(const F& f) { return {Problem::Kind::io, f, {}, 0}; }

// Where the listing's bytes go, in the locale's encoding. Large blocks are
// written by a second thread while the next ones are made.
class Destination {
 public:
  Destination(const Target& target, const text::Codec& codec)
      : target_(target), codec_(codec), behind_([this](std::string_view bytes) { return put(bytes); }) {}

  int open() {
    switch (target_.kind) {
      case Target::Kind::standard_output:
        stream_.use_standard_output();
        return 0;
      case Target::Kind::replace: {
        const int err = file_.open(target_.path);
        if (err == 0 && large_) file_.expect_large();
        return err;
      }
      case Target::Kind::in_place:
        return stream_.open_in_place(target_.path);
    }
    return 0;
  }
  // Before open(): the listing will be large (its source is).
  void expect_large() { large_ = true; }
  // The listing text (UTF-8) not yet handed on.
  std::string& text() { return text_; }
  // Hands on a large block of text; only called at a line end, so no
  // character is cut.
  // With `appending`, the next text will be appended here a line or a
  // batch at a time: the text handed on comes back empty or with the room
  // of an earlier block, and room for the next block is taken at once
  // rather than grown to.
  int flush_if_large(bool appending = true) {
    if (text_.size() < kTextBlock) return 0;
    const int err = hand_on();
    if (appending) text_.reserve(kTextBlock + kTextBlock / 2);
    return err;
  }
  // Hands on the text, whatever its size; at a line end too.
  int hand_on() {
    if (text_.empty()) return 0;
    if (codec_.utf8()) return behind_.hand(text_);
    codec_.encode(text_, encoded_);
    text_.clear();
    return behind_.hand(encoded_);
  }
  // Writes the rest of the text, and everything handed on before.
  int flush() {
    if (codec_.utf8()) {
      const int err = behind_.finish(text_);
      text_.clear();
      return err;
    }
    encoded_.clear();
    codec_.encode(text_, encoded_);
    text_.clear();
    return behind_.finish(encoded_);
  }
  // After flush().
  int commit() { return target_.kind == Target::Kind::replace ? file_.commit() : stream_.finish(); }

  Problem failure(int err) const {
    if (target_.kind == Target::Kind::standard_output)
      return failed({F::Op::write, F::Object::standard_output, {}, err});
    return failed({F::Op::write, F::Object::listing, target_.path, err});
  }

 private:
  int put(std::string_view bytes) {
    return target_.kind == Target::Kind::replace ? file_.write(bytes) : stream_.write(bytes);
  }

  const Target& target_;
  const text::Codec& codec_;
  io::ReplacingFile file_;
  io::DescriptorOutput stream_;
  bool large_ = false;
  std::string text_;
  std::string encoded_;
  io::WriteBehind behind_;  // last: its thread stops before the files close
};

// The digits of the one-pass route, from the normaliser on to the decoder,
// in blocks. The normaliser may take back the digits of the line it is
// judging, so they are held here until they are settled: once the
// normaliser has taken a piece of the source, every digit it handed on is,
// unless it is in the middle of a line longer than its hold limit. Such a
// line may be taken back whole: its digits wait in a scratch file
// meanwhile, so memory stays bounded.
class DigitHandoff final : public source::DigitSink {
 public:
  // Takes a block of settled digits, which it leaves empty. Returns 0 or an
  // errno.
  using Deliver = std::function<int(std::string&)>;

  DigitHandoff(const source::Normaliser& normaliser, Deliver deliver)
      : normaliser_(normaliser), deliver_(std::move(deliver)) {}

  void append(std::string_view digits) override {
    if (err_ != 0) return;
    taken_ += digits.size();
    held_.append(digits);
    if (held_.size() < 2 * kKeep) return;
    const std::string_view older(held_.data(), held_.size() - kKeep);
    if (normaliser_.in_long_line()) {
      if (!spill_.is_open()) err_ = spill_.open();
      if (err_ == 0) err_ = spill_.write(older);
    } else {
      drain_spill();
      forward(older);
    }
    held_.erase(0, older.size());
  }
  void retract(std::uint64_t count) override {
    if (err_ != 0) return;
    taken_ -= count;
    if (count <= held_.size()) {
      held_.resize(held_.size() - static_cast<std::size_t>(count));
      return;
    }
    count -= held_.size();
    held_.clear();
    err_ = spill_.retract(count);
  }
  int error() const override { return err_; }
  // Called after each piece of the source: hands on what can no longer be
  // taken back.
  void settle() {
    if (normaliser_.in_long_line()) return;
    drain_spill();
    forward(held_);
    held_.clear();
  }
  // Hands on every digit held. Returns 0 or an errno.
  int finish() {
    drain_spill();
    forward(held_);
    held_.clear();
    if (err_ == 0 && !block_.empty()) deliver();
    return err_;
  }
  // Digits taken and not taken back.
  std::uint64_t taken() const { return taken_; }
  // The failure was the decoder's side's, not the scratch file's.
  bool failed_to_deliver() const { return deliver_err_ != 0; }

 private:
  // More than any line the normaliser judges whole can take back.
  static constexpr std::size_t kKeep = source::Normaliser::kHoldLimit + 8192;

  void forward(std::string_view digits) {
    if (err_ != 0 || digits.empty()) return;
    // A block handed on comes back empty or with the room of an earlier
    // one: room for a whole block is taken at once, not grown to.
    if (block_.empty()) block_.reserve(kDigitBlock + digits.size());
    block_.append(digits);
    if (block_.size() >= kDigitBlock) deliver();
  }
  void deliver() {
    if ((deliver_err_ = deliver_(block_)) != 0) err_ = deliver_err_;
  }
  void drain_spill() {
    if (err_ != 0 || !spill_.is_open() || spill_.size() == 0) return;
    if ((err_ = spill_.rewind()) != 0) return;
    io::Reader back;
    back.attach(spill_.fd());
    for (;;) {
      std::string_view chunk;
      if ((err_ = back.next(chunk)) != 0 || chunk.empty()) break;
      forward(chunk);
      if (err_ != 0) return;
    }
    if (err_ == 0) err_ = spill_.clear();
  }

  const source::Normaliser& normaliser_;
  Deliver deliver_;
  std::string held_;
  std::string block_;
  io::ScratchFile spill_;
  std::uint64_t taken_ = 0;
  int err_ = 0;
  int deliver_err_ = 0;
};

// Reads the whole source through the normaliser into `digits`. A failure
// to deliver is left to the caller, who knows its cause.
Problem read_digits(Source& source, source::Normaliser& normaliser, DigitHandoff& digits) {
  const auto sink_failure = [&](int err) {
    return digits.failed_to_deliver() ? Problem{} : failed({F::Op::write, F::Object::intermediate, {}, err});
  };
  for (;;) {
    std::string_view chunk;
    if (int err = source.reader.next(chunk)) return failed({F::Op::read, F::Object::source, source.name, err});
    if (chunk.empty()) break;
    normaliser.push(chunk, digits);
    digits.settle();
    if (int err = digits.error()) return sink_failure(err);
  }
  normaliser.finish(digits);
  if (int err = digits.error()) return sink_failure(err);
  if (!source.reader.unchanged()) return failed({F::Op::changed, F::Object::source, source.name, 0});
  if (digits.taken() == 0) return {Problem::Kind::no_code_group, {}, source.name, 0};
  if (int err = digits.finish()) return sink_failure(err);
  return {};
}

// Reads the whole source through the normaliser and hands its digits, in
// blocks, to `consume`, which leaves each block empty and returns 0 or an
// errno (then nothing more is handed, and the errno is left in
// `consume_err`). A large source is read and normalised on a second thread
// while the blocks before are consumed here. `on_read`, unless empty, sees
// each block first, on the thread that reads; an errno it returns stops the
// run the same way.
using OnRead = std::function<int(std::string_view)>;
Problem stream_digits(Source& source, const text::Codec& codec, const DigitHandoff::Deliver& consume,
                      int& consume_err, const OnRead& on_read = {}) {
  // Made here: the normaliser takes its own converter from the codec, which
  // this thread may go on using.
  source::Normaliser normaliser(codec);
  consume_err = 0;
  const auto counted = [&](std::string& block) { return consume_err = consume(block); };
  int read_err = 0;  // of on_read
  const auto seen = [&](std::string_view block) { return on_read ? read_err = on_read(block) : 0; };

  io::BlockQueue queue;
  DigitHandoff digits(normaliser, [&](std::string& block) {
    if (int err = seen(block)) return err;
    return queue.put(block);
  });
  Problem read_problem;
  std::thread reader;
  // A small file is read here: a thread would cost more than it saves.
  const struct stat& st = source.reader.status();
  if (!S_ISREG(st.st_mode) || st.st_size >= kLargeSource) {
    try {
      reader = std::thread([&] {
        read_problem = read_digits(source, normaliser, digits);
        queue.close();
      });
    } catch (const std::system_error&) {
      // No second thread to be had: read here.
    }
  }
  if (!reader.joinable()) {
    DigitHandoff direct(normaliser, [&](std::string& block) {
      if (int err = seen(block)) return consume_err = err;
      return counted(block);
    });
    return read_digits(source, normaliser, direct);
  }
  std::string block;
  while (queue.take(block)) {
    if (counted(block) != 0) {
      queue.stop();
      break;
    }
  }
  reader.join();
  if (consume_err == 0) consume_err = read_err;
  return read_problem;
}

// Source, normaliser, decoder and listing in one pass. The checksum is
// taken on the thread that reads.
Problem one_pass(Source& source, Destination& out, const text::Codec& codec) {
  if (int err = out.open()) return out.failure(err);
  disasm::Listing listing;
  int out_err = 0;
  const Problem read_problem = stream_digits(
      source, codec,
      [&](std::string& block) {
        listing.push_lines(block, out.text());
        block.clear();
        return out.flush_if_large();
      },
      out_err,
      [&](std::string_view block) {
        listing.sum().push(block);
        return 0;
      });
  if (out_err != 0) return out.failure(out_err);
  if (read_problem) return read_problem;
  listing.finish(out.text());
  return {};
}

Problem through_tmpfile(Source& source, Destination& out, const text::Codec& codec) {
  io::Reader digits;
  if (F f = source::prepare_tmpfile(source.reader, source.name, codec, digits)) return failed(f);
  // The listing is created only once the whole source has been read.
  if (int err = out.open()) return out.failure(err);
  const std::string tmpfile = source::kTmpfile;
  disasm::Listing listing;
  for (;;) {
    std::string_view chunk;
    if (int err = digits.next(chunk)) return failed({F::Op::read, F::Object::intermediate, tmpfile, err});
    if (chunk.empty()) break;
    listing.push(chunk, out.text());
    if (int err = out.flush_if_large()) return out.failure(err);
  }
  // The digits must be this run's own: their file has a name now, and
  // another program may have written to it through that name meanwhile.
  if (!digits.unchanged()) return failed({F::Op::changed, F::Object::intermediate, tmpfile, 0});
  listing.finish(out.text());
  return {};
}

// Reads `digits` to their end in pieces of kViewPiece digits, the last one
// shorter, and hands each to `take`, which leaves it empty and returns 0
// or an errno. Returns 0, the errno of a failed read, or the first errno
// of `take`, after which nothing more is read.
int read_pieces(io::Reader& digits, const std::function<int(std::string&)>& take) {
  std::string piece;
  for (bool more = true; more;) {
    std::string_view chunk;
    if (int err = digits.next(chunk)) return err;
    more = !chunk.empty();
    if (piece.empty()) piece.reserve(kViewPiece + chunk.size());
    piece.append(chunk);
    if (piece.size() < kViewPiece && more) continue;
    if (piece.empty()) break;
    if (int err = take(piece)) return err;
  }
  return 0;
}

// Orders the cross-reference and makes every other piece of it into
// `made`, the first one first, until the end or until the queue is
// stopped. The pieces between are made by the thread that takes these.
void make_xref(disasm::CrossReference& xref, io::BlockQueue& made, const std::stop_token& stop) {
  const std::stop_callback stopped(stop, [&made] { made.stop(); });
  xref.begin();
  std::string text;
  for (std::size_t k = 0; k < xref.pieces(); k += 2) {
    // A block handed on comes back empty or with the room of an earlier one.
    if (text.empty()) text.reserve(kTextBlock + kTextBlock / 2);
    xref.put_piece(k, text);
    if (made.put(text) != 0) return;
  }
  made.close();
}

// The reading views: the digit string goes to a scratch file, which is read
// for the lines once the branches are known, so that memory grows only
// with the number of branches. The branches are collected from the digits
// on their way to the scratch file.
Problem with_views(Source& source, Destination& out, const text::Codec& codec, const disasm::ViewOptions& views) {
  io::ScratchFile scratch;
  if (int err = scratch.open()) return failed({F::Op::write, F::Object::intermediate, {}, err});

  // First reading: the branches and the verdicts on their targets.
  // The thread that reads also writes the digits to the scratch file and
  // takes their checksum.
  disasm::BranchCollector collector(views.origin, views.jumps);
  checksum::Checksum sum;
  bool fits = true;
  int scratch_err = 0;
  const Problem read_problem = stream_digits(
      source, codec,
      [&](std::string& block) {
        if (views.checks() && fits) fits = collector.push(block);
        block.clear();
        return 0;
      },
      scratch_err,
      [&](std::string_view block) {
        sum.push(block);
        return scratch.write(block);
      });
  if (scratch_err != 0) return failed({F::Op::write, F::Object::intermediate, {}, scratch_err});
  if (read_problem) return read_problem;
  if (views.checks() && (!fits || !collector.finish()))
    return {Problem::Kind::too_many_branches, {}, source.name, 0};

  // The cross-reference depends on the branches alone: it is begun on a
  // thread of its own while the lines are walked (the branches are put in
  // the order of their targets), and its first pieces wait there; the rest
  // are made on that thread and this one in turn while the lines before
  // them are being written.
  disasm::CrossReference xref(collector.branches(), views.origin);
  io::BlockQueue xref_blocks(2);
  std::jthread xref_maker;  // last: it stops and is joined before the rest goes
  if (views.xref) {
    try {
      xref_maker = std::jthread([&](std::stop_token stop) { make_xref(xref, xref_blocks, stop); });
    } catch (const std::system_error&) {
      // No thread to be had: it is made here after the lines.
    }
  }

  // Second reading: the lines.
  const auto read_failed = [](int err) { return failed({F::Op::read, F::Object::intermediate, {}, err}); };
  if (int err = scratch.rewind()) return read_failed(err);
  io::Reader digits;
  digits.attach(scratch.fd());
  if (int err = out.open()) return out.failure(err);
  disasm::ViewListing view(views, collector.branches());
  view.sum() = sum;
  view.hand_on_by([&out] { return out.hand_on(); });
  // The lines are walked in long pieces, which the views walk ahead on two
  // threads (disasm/walk_ahead.h); their text, about six bytes a digit
  // with the margin, is handed on as each is joined. The pieces are read
  // on a thread of their own, one ahead of the walk.
  int out_err = 0;
  const auto walk_piece = [&](std::string& piece) {
    view.push_lines(piece, out.text());
    piece.clear();
    if ((out_err = view.hand_on_error()) != 0) return out_err;
    // The lines of the pieces take the place of the text handed on.
    return out_err = out.flush_if_large(false);
  };
  io::BlockQueue pieces(2);
  std::jthread piece_reader;
  try {
    piece_reader = std::jthread([&] { pieces.close(read_pieces(digits, [&](std::string& p) { return pieces.put(p); })); });
  } catch (const std::system_error&) {
    // No thread to be had: the pieces are read here.
  }
  if (piece_reader.joinable()) {
    std::string piece;
    while (pieces.take(piece)) {
      if (walk_piece(piece) != 0) {
        pieces.stop();
        return out.failure(out_err);
      }
    }
    if (int err = pieces.closed_with()) return read_failed(err);
  } else if (int err = read_pieces(digits, walk_piece)) {
    return out_err != 0 ? out.failure(out_err) : read_failed(err);
  }
  view.finish_lines(out.text());
  if (!views.xref) return {};
  if (!xref_maker.joinable()) {
    while (xref.put(out.text())) {
      if (int err = out.flush_if_large()) return out.failure(err);
    }
    return {};
  }
  // The pieces made there are handed on as they are, each followed by
  // the one made here, after the text before them.
  if (int err = out.hand_on()) return out.failure(err);
  std::string block;
  for (std::size_t k = 1; xref_blocks.take(block); k += 2) {
    std::swap(out.text(), block);
    if (int err = out.hand_on()) return out.failure(err);
    if (k >= xref.pieces()) continue;
    out.text().reserve(kTextBlock);
    xref.put_piece(k, out.text());
    if (int err = out.hand_on()) return out.failure(err);
  }
  return {};
}

}  // namespace

std::string listing_name(std::string_view inputfile) {
  // The first "." of the last component: a dot in a directory's name or in
  // "./" leaves the listing beside its source.
  const std::size_t slash = inputfile.rfind('/');
  const std::size_t dot = inputfile.find('.', slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(inputfile.substr(0, dot)) + ".diz";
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
    return {Problem::Kind::not_a_file, {}, name, st.st_mode};

  // Never over its own source: the listing would destroy what it lists.
  const struct stat& src = source.reader.status();
  if (!S_ISREG(src.st_mode)) return {};
  const bool own = target.kind == Target::Kind::standard_output
                       ? fstat(STDOUT_FILENO, &st) == 0 && same_file(st, src)
                       : stat(name.c_str(), &st) == 0 && same_file(st, src);
  if (own) return {Problem::Kind::own_source, {}, target.path.empty() ? name : target.path, 0};
  return {};
}

Problem make_listing(Source& source, const Target& target, Route route, std::string_view date,
                     const text::Codec& codec, const disasm::ViewOptions* views) {
  Destination out(target, codec);
  // A listing is about three times as long as its source, more with views.
  const struct stat& st = source.reader.status();
  if (S_ISREG(st.st_mode) && st.st_size >= kLargeSource) out.expect_large();
  disasm::put_header(out.text(), text::shown_name(source.name, codec), date);
  Problem p;
  switch (route) {
    case Route::tmpfile: p = through_tmpfile(source, out, codec); break;
    case Route::one_pass: p = one_pass(source, out, codec); break;
    case Route::views: p = with_views(source, out, codec, *views); break;
  }
  if (p) return p;
  if (int err = out.flush()) return out.failure(err);
  if (int err = out.commit()) return out.failure(err);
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
      con.error("файл листинга совпадает с исходным файлом", p.file);
      return;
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
