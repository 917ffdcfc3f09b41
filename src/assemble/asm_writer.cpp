#include "assemble/asm_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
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

// The code group `g` as a byte index 0-255: both tetrads "00" to "15".
int byte_of(std::string_view g) {
  const std::size_t code = disasm::code_index(g);  // 0-9999 for a group of four digits
  const std::size_t high = code / 100, low = code % 100;
  if (code >= disasm::kHighOnly || high > 15 || low > 15) return -1;
  return static_cast<int>(16 * high + low);
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

AsmWriter::AsmWriter(const AsmOptions& opts, const disasm::Branches& branches)
    : opts_(opts), encoder_(Encoder::get()), address_(opts.origin) {
  make_single_bytes();
  const auto origin = static_cast<std::int64_t>(opts.origin);
  counters_.bazovyjadres = counters_.printaddress = opts.origin;
  for (const disasm::Branch& b : branches.list)
    if (b.verdict == disasm::Verdict::ok) targets_.push_back(origin + b.to());
  std::sort(targets_.begin(), targets_.end());
  targets_.erase(std::unique(targets_.begin(), targets_.end()), targets_.end());
  labels_ = targets_;
  if (opts.names != nullptr) {
    for (const auto& [address, names] : *opts.names) {
      labels_.push_back(address);
      for (const std::string& n : names) user_names_.insert(n);
    }
    std::sort(labels_.begin(), labels_.end());
    labels_.erase(std::unique(labels_.begin(), labels_.end()), labels_.end());
  }
}

// The line of a single byte up to its address: the indent, the text, the
// blanks to the comment and "; ".
void AsmWriter::make_single_bytes() {
  for (unsigned first = 0; first < 256; ++first) {
    char group[5];
    group[0] = static_cast<char>('0' + first / 16 / 10);
    group[1] = static_cast<char>('0' + first / 16 % 10);
    group[2] = static_cast<char>('0' + first % 16 / 10);
    group[3] = static_cast<char>('0' + first % 16 % 10);
    const disasm::Fetch f = disasm::fetch_at(std::string_view(group, 4), 0, 0);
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
// in large pieces; a line takes at most kLineRoom of it.
constexpr std::size_t kBatch = 1 << 15;
constexpr std::size_t kLineRoom = 2 * disasm::Mnemonic::kCapacity + 96;

struct AsmWriter::Step {
  AsmWriter* w;
  std::string* out;
  char* batch;
  char* end;  // of what the batch holds
  disasm::AddressColumn address;
  std::int64_t label_at;  // the next address with a label

  void flush() {
    out->append(batch, end);
    end = batch;
  }

  void operator()(const disasm::Fetch& f, const disasm::Decoded& d, std::uint64_t) {
    if (end > batch + kBatch - kLineRoom) flush();
    const std::int64_t at = f.printaddress;
    if (at >= label_at) [[unlikely]]
      put_labels(at);
    const bool two = !d.single_byte;
    const disasm::AddressColumn& here = address;
    const int first = byte_of(f.command1);
    const int second = two ? byte_of(f.command2) : 0;
    const bool kept = d.row != nullptr && first >= 0 && second >= 0 &&
                      w->encoder_.writes_back(static_cast<unsigned>(first), static_cast<unsigned>(second));

    // A single byte the assembler writes back: its line up to the address
    // is made once for each code.
    if (kept && !two) {
      const SingleByte& line = w->single_[static_cast<std::size_t>(first)];
      if (line.size != 0) [[likely]] {
        char* p = end;
        std::memcpy(p, line.text, sizeof line.text);
        p = here.put(p + line.size);
        std::memcpy(p, f.command1.data(), 4);
        p[4] = '\n';
        end = p + 5;
        address.step(1);
        return;
      }
    }
    // Most other steps: a text the assembler writes back, with no target
    // and no minus sign, laid out straight into the batch; both groups have
    // four digits.
    if (kept && d.row->target == disasm::Field::none && !w->encoder_.has_minus_sign(static_cast<unsigned>(first)))
        [[likely]] {
      char* const line = end;
      char* p = line;
      std::memcpy(p, kIndent.data(), kIndent.size());
      p = disasm::put_text(p + kIndent.size(), *d.row, {f.B2, f.A2, at});
      const auto used = static_cast<std::size_t>(p - line);
      std::memcpy(p, kBlanks, sizeof kBlanks);
      p = line + (used + 1 < kCommentColumn ? kCommentColumn : used + 1);
      std::memcpy(p, "; ", 2);
      p = here.put(p + 2);
      std::memcpy(p, f.command1.data(), 4);
      p += 4;
      if (two) {
        *p++ = ' ';
        std::memcpy(p, f.command2.data(), 4);
        p += 4;
      }
      *p++ = '\n';
      end = p;
      address.step(two ? 2 : 1);
      return;
    }
    other(f, d, at, two, first, kept);
    address.step(two ? 2 : 1);
  }

  // The labels at `at`, on lines of their own, and the next address with one.
  void put_labels(std::int64_t at) {
    std::string& o = *out;
    std::vector<std::int64_t>& labels = w->labels_;
    std::size_t& next = w->next_label_;
    while (next < labels.size() && labels[next] < at) ++next;  // inside a step: no label there
    if (next < labels.size() && labels[next] == at) {
      flush();
      const SymbolNames* names = w->opts_.names;
      const auto it = names != nullptr ? names->find(at) : SymbolNames::const_iterator();
      if (names != nullptr && it != names->end()) {
        for (const std::string& n : it->second) o.append(n).append(":\n");
      } else {
        o.append(w->name_at(at)).append(":\n");
      }
      ++next;
    }
    label_at = next < labels.size() ? labels[next] : std::numeric_limits<std::int64_t>::max();
  }

  // Every other step: a branch, a text with the minus sign, a long name, or
  // DB with its groups.
  [[gnu::noinline]] void other(const disasm::Fetch& f, const disasm::Decoded& d, std::int64_t at, bool two, int first,
                               bool kept) {
    std::string& o = *out;
    const disasm::AddressColumn& here = address;
    // The line is laid out in `line` and appended at once; the mnemonic,
    // its minus sign as the assembler's ASCII one, goes in `text`.
    char text[disasm::Mnemonic::kCapacity + 32];
    std::size_t size = 0;
    if (d.row != nullptr) {
      const disasm::Operands op{f.B2, f.A2, at};
      size = static_cast<std::size_t>(disasm::put_text(text, *d.row, op) - text);
      // Only the rows of a few first bytes hold the minus sign.
      if (const void* minus = first >= 0 && w->encoder_.has_minus_sign(static_cast<unsigned>(first))
                                  ? memmem(text, size, kMinusSign.data(), kMinusSign.size())
                                  : nullptr) {
        char* m = static_cast<char*>(const_cast<void*>(minus));
        *m = '-';
        std::memmove(m + 1, m + kMinusSign.size(), static_cast<std::size_t>(text + size - m) - kMinusSign.size());
        size -= kMinusSign.size() - 1;
      }
    }
    char* const line = end;
    char* p = line;
    const auto put = [&p](std::string_view piece) {
      std::memcpy(p, piece.data(), piece.size());
      p += piece.size();
    };
    const auto to_comment = [&] {
      const auto used = static_cast<std::size_t>(p - line);
      const std::size_t blanks = used + 1 < kCommentColumn ? kCommentColumn - used : 1;
      std::memset(p, ' ', blanks);
      p += blanks;
      put("; ");
      p = here.put(p);
    };
    put(kIndent);
    if (kept) {
      std::string_view mnemonic(text, size);
      std::string named;
      if (d.row->target != disasm::Field::none) {
        // A branch to a labelled instruction names the label.
        const std::int64_t to = disasm::computed_value(d.row->target, {f.B2, f.A2, at});
        if (std::binary_search(w->targets_.begin(), w->targets_.end(), to)) {
          char number[24];
          const auto digits = static_cast<std::size_t>(std::to_chars(number, number + 24, to).ptr - number);
          named = std::string(mnemonic.substr(0, size - digits)) + w->name_at(to);
          mnemonic = named;
        }
      }
      if (mnemonic.size() > kLineRoom - 96) {  // a user's long name
        end = p;
        flush();
        o.append(mnemonic).append("\n");
        return;
      }
      put(mnemonic);
      to_comment();
      put(f.command1);
      if (two) {
        *p++ = ' ';
        put(f.command2);
      }
    } else {
      put("DB ");
      put(f.command1);
      if (two && !f.command2.empty()) {
        put(", ");
        put(f.command2);
      }
      to_comment();
      put(d.row != nullptr ? std::string_view(text, size) : std::string_view("нет строки листинга"));
    }
    *p++ = '\n';
    end = p;
  }
};

std::size_t AsmWriter::walk(std::string_view window, bool at_end, std::string& out) {
  char batch[kBatch];
  Step step{this, &out, batch, batch, address_, next_label_ < labels_.size() ? labels_[next_label_]
                                                                         : std::numeric_limits<std::int64_t>::max()};
  const std::size_t used = disasm::walk(window, at_end, counters_, step);
  step.flush();
  address_ = step.address;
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
