#include "disasm/listing.h"

#include <unistd.h>

#include <charconv>

#include "io/output_file.h"
#include "io/write_all.h"

namespace irga5::disasm {
namespace {

void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Where the listing's bytes go: a file that appears only when complete, or
// standard output.
class Destination {
 public:
  Destination(const std::string& path, const text::Codec& codec) : path_(path), codec_(codec) {}

  int open() { return path_.empty() ? 0 : file_.open(path_); }
  // Writes pending text; only called at a line end, so no character is cut.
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
  // Writes bytes as they are.
  int raw(std::string_view bytes) {
    if (int err = flush()) return err;
    return put(bytes);
  }
  int commit() { return path_.empty() ? 0 : file_.commit(); }
  std::string& text() { return text_; }

  io::IoFailure failure(int err) const {
    using F = io::IoFailure;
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

void Listing::push(std::string_view digits, std::string& out) {
  sum_.push(digits);
  lister_.push(digits, out);
}

void Listing::finish(std::string& out) {
  lister_.finish(out);
  const std::uint64_t ks = sum_.ks();
  out += "Контрольная сумма всех байт:  ";
  append_uint(out, ks);
  out += '\n';
  if (sum_.last_group() == "0512") {
    // The final END instruction's group added 05 + 12.
    out += "Контрольная сумма без кода 0512:  ";
    append_uint(out, ks - 17);
    out += '\n';
  }
}

io::IoFailure write_listing(io::Reader& digits, std::string_view digits_name, const std::string& path,
                            const ListingHeader& header, const text::Codec& codec) {
  using F = io::IoFailure;
  Destination out(path, codec);
  if (int err = out.open()) return out.failure(err);

  // Header: the words, two spaces, the name as typed, four spaces, the date;
  // then an empty line.
  out.text() = "Дизассемблирование файла  ";
  if (int err = out.raw(header.inputfile)) return out.failure(err);
  out.text() += "    ";
  out.text() += header.date;
  out.text() += "\n\n";

  Listing listing;
  for (;;) {
    std::string_view chunk;
    if (int err = digits.next(chunk)) return {F::Op::read, F::Object::intermediate, std::string(digits_name), err};
    if (chunk.empty()) break;
    listing.push(chunk, out.text());
    if (int err = out.flush()) return out.failure(err);
  }
  // The digits must be this run's own: their file may have a name now, and
  // another program may have written to it through that name meanwhile.
  if (!digits.unchanged()) return {F::Op::changed, F::Object::intermediate, std::string(digits_name), 0};
  listing.finish(out.text());
  if (int err = out.flush()) return out.failure(err);
  if (int err = out.commit()) return out.failure(err);
  return {};
}

}  // namespace irga5::disasm
