#include "assemble/asm_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "assemble/encoder.h"
#include "disasm/fetch.h"
#include "disasm/listing.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"
#include "disasm/walk.h"

namespace irga5::assemble {
namespace {

// The column the comment of a line begins in.
constexpr std::size_t kCommentColumn = 32;
constexpr std::string_view kIndent = "        ";
// Blanks up to the comment's column, copied whole.
constexpr char kBlanks[kCommentColumn] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::string_view kMinusSign = "\u2212";
// The start of every DB line: the indent, "DB " and blanks up to the
// comment's column, copied whole; the groups are laid over the blanks.
constexpr char kDbStart[kCommentColumn] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'D', 'B', ' ', ' ', ' ', ' ', ' ', ' ',
                                           ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::string_view kNoLine = "нет строки листинга";

// The farthest a branch whose line names a label reaches back from its own
// address: a branch backward with both tetrads 15 from its second byte.
// Branches with bigger tetrads are written as DB.
constexpr std::uint64_t kFarthestNamed = 16 * 15 + 15 - 1;
// The label bits are made whole a window of the program at a time.
constexpr std::uint64_t kWindow = 2048;

// The code group `g` as a byte index 0-255: both tetrads "00" to "15".
int byte_of(std::string_view g) {
  const std::size_t code = disasm::code_index(g);  // 0-9999 for a group of four digits
  const std::size_t high = code / 100, low = code % 100;
  if (code >= disasm::kHighOnly || high > 15 || low > 15) return -1;
  return static_cast<int>(16 * high + low);
}

// The code group of the byte `b` (16 * high tetrad + low tetrad).
std::string_view group_of(unsigned b) {
  static constexpr auto kGroups = [] {
    std::array<char, 4 * 256> g{};
    for (unsigned i = 0; i < 256; ++i) {
      g[4 * i] = static_cast<char>('0' + i / 16 / 10);
      g[4 * i + 1] = static_cast<char>('0' + i / 16 % 10);
      g[4 * i + 2] = static_cast<char>('0' + i % 16 / 10);
      g[4 * i + 3] = static_cast<char>('0' + i % 16 % 10);
    }
    return g;
  }();
  return {kGroups.data() + 4 * b, 4};
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

AsmWriter::AsmWriter(const AsmOptions& opts, const disasm::Branches& branches)
    : opts_(opts),
      encoder_(Encoder::get()),
      branches_(branches.list),
      label_at_(static_cast<std::int64_t>(opts.origin)),
      address_(opts.origin) {
  make_single_bytes();
  counters_.bazovyjadres = counters_.printaddress = opts.origin;
  // The bits of the two-byte instructions: a single byte has its line in
  // single_.
  for (unsigned first = 0; first < 256; ++first) {
    if (encoder_.has_minus_sign(first) || disasm::is_single_byte(group_of(first))) continue;
    for (unsigned second = 0; second < 256; ++second)
      if (encoder_.writes_back(first, second)) as_text_[first * 4 + second / 64] |= std::uint64_t{1} << (second % 64);
  }
  if (opts.names != nullptr) {
    next_name_ = opts.names->begin();
    generated_only_ = opts.names->empty();
    for (const auto& [address, names] : *opts.names)
      for (const std::string& n : names) user_names_.insert(n);
  }
}

void AsmWriter::take_labels(std::uint64_t offset) {
  constexpr auto kReach = static_cast<std::uint64_t>(disasm::BranchCollector::kReach);
  // The ring holds the bits from the lowest target of a branch the walk is
  // at (kFarthestNamed back, a word more for the word it lies in) to the
  // highest target of the branches taken in: those up to kReach past the
  // whole offsets, which lie at most a window past the walk, each reaching
  // kReach further.
  static_assert(64 * kRingWords > kFarthestNamed + 64 + kWindow + 2 * kReach + 64);
  while (whole_ <= offset) {
    const std::uint64_t whole = whole_ + kWindow;
    // A branch to an offset below `whole` lies below `from`; its target
    // below `top`. The words up to there are cleared of what they held for
    // offsets a ring's length before, long behind the walk.
    const std::uint64_t from = whole + kReach, top = from + kReach;
    for (; clear_ < top; clear_ += 64) ring_[clear_ / 64 % kRingWords] = 0;
    for (; taken_ < branches_.size() && branches_[taken_].from < from; ++taken_) {
      const disasm::Branch& b = branches_[taken_];
      if (b.verdict != disasm::Verdict::ok) continue;
      const auto t = static_cast<std::uint64_t>(b.to());
      ring_[t / 64 % kRingWords] |= std::uint64_t{1} << (t % 64);
    }
    whole_ = whole;
  }
}

std::uint64_t AsmWriter::next_label(std::uint64_t offset) const {
  for (std::uint64_t at = offset; at < whole_; at = (at / 64 + 1) * 64) {
    const std::uint64_t bits = ring_[at / 64 % kRingWords] >> (at % 64);
    if (bits != 0) return std::min(whole_, at + static_cast<std::uint64_t>(std::countr_zero(bits)));
  }
  return whole_;
}

// The line of a single byte up to its address: the indent, the text, the
// blanks to the comment and "; ".
void AsmWriter::make_single_bytes() {
  for (unsigned first = 0; first < 256; ++first) {
    const disasm::Fetch f = disasm::fetch_at(group_of(first), 0, 0);
    const disasm::Decoded d = disasm::decode(f);
    if (!d.single_byte || d.row == nullptr || !encoder_.writes_back(first, 0) || encoder_.has_minus_sign(first)) continue;
    char room[disasm::Mnemonic::kCapacity + kCommentColumn + 8];
    std::memcpy(room, kIndent.data(), kIndent.size());
    char* p = disasm::put_text(room + kIndent.size(), *d.row, {});
    const auto used = static_cast<std::size_t>(p - room);
    std::memset(p, ' ', kCommentColumn);
    p = room + (used + 1 < kCommentColumn ? kCommentColumn : used + 1);
    std::memcpy(p, "; ", 2);
    p += 2;
    SingleByte& line = single_[first];
    line.size = static_cast<std::uint8_t>(p - room);
    if (line.size > sizeof line.text) throw std::logic_error("a single byte's line wider than its room");
    std::memcpy(line.text, room, line.size);
  }
}

std::string AsmWriter::name_at(std::int64_t at) const {
  if (opts_.names != nullptr) {
    const auto it = opts_.names->find(at);
    if (it != opts_.names->end() && !it->second.empty()) return it->second.front();
  }
  std::string name = "L";
  append_int(name, at);
  while (user_names_.contains(name)) name += '_';
  return name;
}

void AsmWriter::start(std::string& out) {
  if (!opts_.origin_given) return;
  out += kIndent;
  out += "ORG ";
  append_int(out, static_cast<std::int64_t>(opts_.origin));
  out += '\n';
}

// One step of the walk: its labels, then its line.
// Lines are laid out in a batch on the stack and appended to the output
// in large pieces; a line takes at most kLineRoom of it, its labels
// included.
constexpr std::size_t kBatch = 1 << 15;
constexpr std::size_t kLineRoom = 2 * disasm::Mnemonic::kCapacity + 96;

struct AsmWriter::Step {
  AsmWriter* w;
  std::string* out;
  char* batch;
  char* end;  // of what the batch holds
  disasm::AddressColumn address;
  std::int64_t label_at;  // the next address to look for a label at

  void flush() {
    out->append(batch, end);
    end = batch;
  }

  // Performance-critical: runs once per instruction of the program.
  void operator()(const disasm::Fetch& f, const disasm::Decoded& d, std::uint64_t) {
    if (end > batch + kBatch - kLineRoom) flush();
    const std::int64_t at = f.printaddress;
    if (at >= label_at) [[unlikely]]
      put_labels(at);
    const bool two = !d.single_byte;
    const int first = byte_of(f.command1);

    // A single byte the assembler writes back: its line up to the address
    // is made once for each code.
    if (!two) {
      const SingleByte& line = w->single_[first >= 0 ? static_cast<std::size_t>(first) : 0];
      if (first >= 0 && line.size != 0) [[likely]] {
        char* p = end;
        std::memcpy(p, line.text, sizeof line.text);
        p = address.put(p + line.size);
        std::memcpy(p, f.command1.data(), 4);
        p[4] = '\n';
        end = p + 5;
        address.step(1);
        return;
      }
    }
    const int second = two ? byte_of(f.command2) : 0;
    const bool known = d.row != nullptr && first >= 0 && second >= 0;
    const auto pair = known ? static_cast<unsigned>(256 * first + second) : 0u;
    // Most other steps: a text the assembler writes back with no minus
    // sign, laid out straight into the batch; both groups have four digits.
    if (known && (w->as_text_[pair / 64] >> (pair % 64) & 1) != 0) [[likely]] {
      if (d.row->target == disasm::Field::none) [[likely]] {
        put_text_line(f, d, at, two, {});
      } else if (w->generated_only_) {
        put_text_line(f, d, at, two, disasm::computed_value(d.row->target, {f.B2, f.A2, at}));
      } else {
        other(f, d.row, at, two, first);
      }
    } else if (known && w->encoder_.has_minus_sign(static_cast<unsigned>(first)) &&
               w->encoder_.writes_back(static_cast<unsigned>(first), static_cast<unsigned>(second))) {
      other(f, d.row, at, two, first);
    } else {
      put_db(f, d, two, first);
    }
    address.step(two ? 2 : 1);
  }

  // The line of a text as the listing writes it. `to`: a branch's target,
  // which, when it is a label, is written as its generated name.
  // Performance-critical: runs for most two-byte instructions.
  [[gnu::always_inline]] void put_text_line(const disasm::Fetch& f, const disasm::Decoded& d, std::int64_t at,
                                            bool two, std::optional<std::int64_t> to) {
    char* const line = end;
    char* p = line;
    std::memcpy(p, kIndent.data(), kIndent.size());
    // Both groups have four digits: a row whose fields are tetrads copied
    // as they stand is copied straight from them.
    const disasm::Operands op{f.B2, f.A2, at};
    p = d.row->copies ? disasm::render_detail::put_copies(p + kIndent.size(), *d.row, op)
                      : disasm::put_text(p + kIndent.size(), *d.row, op);
    if (to && w->is_label(*to)) {
      // The target's digits end the text: an "L" goes before them.
      std::size_t digits = 1;
      for (std::int64_t v = *to; v >= 10; v /= 10) ++digits;
      char moved[24];
      std::memcpy(moved, p - digits, sizeof moved);
      p[-static_cast<std::ptrdiff_t>(digits)] = 'L';
      std::memcpy(p - digits + 1, moved, sizeof moved);
      ++p;
    }
    const auto used = static_cast<std::size_t>(p - line);
    std::memcpy(p, kBlanks, sizeof kBlanks);
    p = line + (used + 1 < kCommentColumn ? kCommentColumn : used + 1);
    std::memcpy(p, "; ", 2);
    p = address.put(p + 2);
    std::memcpy(p, f.command1.data(), 4);
    p += 4;
    if (two) {
      *p++ = ' ';
      std::memcpy(p, f.command2.data(), 4);
      p += 4;
    }
    *p++ = '\n';
    end = p;
  }

  // A step the assembler would not write back: DB with its groups (short
  // ones at the end of the digit string), its text in the comment, the
  // minus sign there as the assembler's ASCII one.
  // Performance-critical: runs for about one instruction in five.
  [[gnu::always_inline]] void put_db(const disasm::Fetch& f, const disasm::Decoded& d, bool two, int first) {
    char* const line = end;
    std::memcpy(line, kDbStart, sizeof kDbStart);
    char* p = put_group(line + kIndent.size() + 3, f.command1);
    if (two && !f.command2.empty()) {
      std::memcpy(p, ", ", 2);
      put_group(p + 2, f.command2);
    }
    // The groups end before the comment's column.
    std::memcpy(line + kCommentColumn, "; ", 2);
    p = address.put(line + kCommentColumn + 2);
    if (d.row == nullptr) {
      std::memcpy(p, kNoLine.data(), kNoLine.size());
      p += kNoLine.size();
    } else {
      char* const text = p;
      p = disasm::put_text(p, *d.row, {f.B2, f.A2, f.printaddress});
      // Only the rows of a few first bytes hold the minus sign.
      if (first >= 0 && w->encoder_.has_minus_sign(static_cast<unsigned>(first))) p = ascii_minus(text, p);
    }
    *p++ = '\n';
    end = p;
  }

  // A code group of one to four digits.
  static char* put_group(char* p, std::string_view g) {
    if (g.size() == 4) [[likely]] {
      std::memcpy(p, g.data(), 4);
      return p + 4;
    }
    std::memcpy(p, g.data(), g.size());
    return p + g.size();
  }

  // The first minus sign of the text from `text` to `end`, as '-'. Returns
  // the text's new end.
  static char* ascii_minus(char* text, char* end) {
    const auto size = static_cast<std::size_t>(end - text);
    if (void* found = memmem(text, size, kMinusSign.data(), kMinusSign.size())) {
      char* m = static_cast<char*>(found);
      *m = '-';
      std::memmove(m + 1, m + kMinusSign.size(), static_cast<std::size_t>(end - m) - kMinusSign.size());
      end -= kMinusSign.size() - 1;
    }
    return end;
  }

  // The labels at `at`, on lines of their own, and the next address to
  // look for one at: the next label, the next name of the user's, or the
  // address where the label bits must be made whole further on.
  void put_labels(std::int64_t at) {
    AsmWriter& wr = *w;
    const std::int64_t origin = wr.origin();
    const auto offset = static_cast<std::uint64_t>(at - origin);
    if (wr.whole_ <= offset) wr.take_labels(offset);
    const SymbolNames* names = wr.opts_.names;
    bool named = false;
    std::int64_t next_name = std::numeric_limits<std::int64_t>::max();
    if (names != nullptr) [[unlikely]] {
      SymbolNames::const_iterator& it = wr.next_name_;
      while (it != names->end() && it->first < at) ++it;  // inside a step: no label there
      if (it != names->end() && it->first == at) {
        named = true;
        flush();
        for (const std::string& n : it->second) out->append(n).append(":\n");
        ++it;
      }
      if (it != names->end()) next_name = it->first;
    }
    if (!named && wr.has_label(offset)) {
      if (wr.generated_only_) {
        char* p = end;
        *p++ = 'L';
        p = std::to_chars(p, p + 24, at).ptr;
        std::memcpy(p, ":\n", 2);
        end = p + 2;
      } else {
        flush();
        out->append(wr.name_at(at)).append(":\n");
      }
    }
    // A label inside this step is not written: the next step looks at its own address only.
    const std::uint64_t next = wr.next_label(offset + 1);
    label_at = std::min(origin + static_cast<std::int64_t>(next), next_name);
  }

  // Every other step: a text with the minus sign, or a branch that names a
  // label by a name of the user's, which may be long.
  [[gnu::noinline]] void other(const disasm::Fetch f, const disasm::Row* row, std::int64_t at, bool two,
                               int first) {
    std::string& o = *out;
    // The mnemonic, its minus sign as the assembler's ASCII one, goes in
    // `text`; the line is laid out in the batch.
    char text[disasm::Mnemonic::kCapacity + 32];
    const disasm::Operands op{f.B2, f.A2, at};
    std::size_t size = static_cast<std::size_t>(disasm::put_text(text, *row, op) - text);
    if (w->encoder_.has_minus_sign(static_cast<unsigned>(first)))
      size = static_cast<std::size_t>(ascii_minus(text, text + size) - text);
    std::string_view mnemonic(text, size);
    std::string named;
    if (row->target != disasm::Field::none) {
      // A branch to a labelled instruction names the label.
      const std::int64_t to = disasm::computed_value(row->target, op);
      if (w->is_label(to)) {
        char number[24];
        const auto digits = static_cast<std::size_t>(std::to_chars(number, number + 24, to).ptr - number);
        named = std::string(mnemonic.substr(0, size - digits)) + w->name_at(to);
        mnemonic = named;
      }
    }
    char* const line = end;
    char* p = line;
    std::memcpy(p, kIndent.data(), kIndent.size());
    p += kIndent.size();
    if (mnemonic.size() > kLineRoom - 96) {  // a user's long name
      end = p;
      flush();
      o.append(mnemonic).append("\n");
      return;
    }
    std::memcpy(p, mnemonic.data(), mnemonic.size());
    p += mnemonic.size();
    const auto used = static_cast<std::size_t>(p - line);
    const std::size_t blanks = used + 1 < kCommentColumn ? kCommentColumn - used : 1;
    std::memset(p, ' ', blanks);
    p += blanks;
    std::memcpy(p, "; ", 2);
    p = address.put(p + 2);
    p = put_group(p, f.command1);
    if (two) {
      *p++ = ' ';
      p = put_group(p, f.command2);
    }
    *p++ = '\n';
    end = p;
  }
};

bool AsmWriter::is_label(std::int64_t to) const {
  const std::int64_t origin = this->origin();
  return to >= origin && has_label(static_cast<std::uint64_t>(to - origin));
}

std::size_t AsmWriter::walk(std::string_view window, bool at_end, std::string& out) {
  char batch[kBatch];
  Step step{this, &out, batch, batch, address_, label_at_};
  const std::size_t used = disasm::walk(window, at_end, counters_, step);
  step.flush();
  address_ = step.address;
  label_at_ = step.label_at;
  return used;
}

void AsmWriter::push(std::string_view digits, std::string& out) {
  sum_.push(digits);
  held_.push(digits, [&](std::string_view window, bool at_end) { return walk(window, at_end, out); });
}

void AsmWriter::finish(std::string& out) {
  held_.finish([&](std::string_view window, bool at_end) { return walk(window, at_end, out); });
  std::string sums;
  disasm::put_checksum_lines(sums, sum_);
  out += '\n';
  for (std::size_t i = 0; i < sums.size();) {
    const std::size_t end = sums.find('\n', i);
    const std::string_view line(sums.data() + i, (end == std::string::npos ? sums.size() : end) - i);
    out += line.empty() ? ";" : "; ";
    out += line;
    out += '\n';
    i = end == std::string::npos ? sums.size() : end + 1;
  }
}

}  // namespace irga5::assemble
