#include "assemble/encoder.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <memory_resource>
#include <new>
#include <set>
#include <span>
#include <stdexcept>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"
#include "disasm/row.h"

namespace irga5::assemble {

// The forms of the branch targets of one text before its target, by the
// distance from the instruction to the target it reaches.
struct TargetForms {
  std::int64_t lo = 0;
  std::span<Code> by_distance;  // [distance - lo]; bytes 0 where no form reaches
  std::span<bool> backward;     // the form kept there is a backward branch
  std::string word;             // the mnemonic, for messages
};

namespace {

using disasm::Field;
using disasm::Row;

// The UTF-8 bytes of U+2212 MINUS SIGN, which the listing writes in
// "MOV R05, −(R12)".
constexpr std::string_view kMinusSign = "\u2212";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_label_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_';
}


// How the instruction reference names the fields of a row.
std::string_view field_name(Field f) {
  switch (f) {
    case Field::B2: return "hh";
    case Field::A2: return "ll";
    case Field::bit: return "b";
    case Field::short_to:
    case Field::forward:
    case Field::backward:
    case Field::skip: return "адрес";
    case Field::none: break;
  }
  return {};
}

std::string form_of(const Row& row) {
  std::string s(row.before.view());
  s += field_name(row.first);
  s += row.between.view();
  s += field_name(row.second);
  s += row.after.view();
  s += field_name(row.last);
  return s;
}

// The place of an encoding in writes_back_: first byte, then second.
std::size_t index_of(const Code& code) {
  const auto byte = [](const char* g) {
    return static_cast<std::size_t>(16 * ((g[0] - '0') * 10 + (g[1] - '0')) + (g[2] - '0') * 10 + (g[3] - '0'));
  };
  return 256 * byte(code.digits) + (code.bytes == 2 ? byte(code.digits + 4) : 0);
}


// The code group of each byte (16 * high tetrad + low tetrad).
constexpr std::array<std::array<char, 4>, 256> kGroups = [] {
  std::array<std::array<char, 4>, 256> t{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const std::size_t high = byte / 16, low = byte % 16;
    t[byte] = {static_cast<char>('0' + high / 10), static_cast<char>('0' + high % 10),
               static_cast<char>('0' + low / 10), static_cast<char>('0' + low % 10)};
  }
  return t;
}();

// The encoding at index_of() `index`, of `bytes` bytes.
// Performance-critical: runs once per instruction assembled.
Code code_at(std::size_t index, std::uint8_t bytes) {
  static constexpr char kNone[4] = {};
  Code c;
  std::memcpy(c.digits, kGroups[index / 256 % 256].data(), 4);
  std::memcpy(c.digits + 4, bytes == 2 ? kGroups[index % 256].data() : kNone, 4);
  c.bytes = bytes;
  return c;
}

// The text a key holds: its bytes lie in its words as in the text, and
// its last byte is its size.
static_assert(sizeof(Key) == Key::kWidth);
std::string_view text_of_key(const Key& key) {
  const auto* bytes = reinterpret_cast<const char*>(&key);
  return {bytes, static_cast<unsigned char>(bytes[Key::kWidth - 1])};
}

// Copies a key a word at a time: a key made in registers stays there, not
// stored whole and read back (which the processor does slowly).
void copy_key(Key& to, const Key& from) {
  to.first = from.first;
  to.second = from.second;
  to.third = from.third;
}

// The error of a text the table has both as a whole text and as one
// before a target. The key is taken as a copy, so that a caller's key may
// stay in registers.
[[noreturn, gnu::noinline, gnu::cold]] void both_whole_and_before_target(const Key key) {
  throw std::logic_error("a text both whole and before a target: " + std::string(text_of_key(key)));
}

// The canonical texts and what each stands for, found through an
// open-addressing table whose slots hold the texts themselves as keys.
// Beside the slots, a byte for each holds seven bits of its text's hash:
// a lookup reads those bytes, which sit close together, and compares the
// text of a slot only where its byte matches, so a text that is not there
// (a branch, a DB line) is told apart without touching a slot. Every
// statement is looked up at least once, and a program uses the texts
// about evenly, so what a lookup touches decides the assembler's speed.
// The table is made once and only read afterwards. It has 2^kBits slots.
template <unsigned kBits>
class TextTable {
 public:
  // What a text stands for: an instruction without a target (its
  // encoding), or the text before a branch target (its forms).
  enum class Kind : std::uint8_t { exact, target };
  struct Entry {
    Kind kind = Kind::exact;
    std::uint8_t bytes = 0;   // of the encoding; 0: no entry
    std::uint16_t value = 0;  // index_of() the encoding, or the number of the forms
  };

  // The table in `memory` (kBytes, zero): the slots, then the tags. The
  // tags of the first slots are kept again after the last, so that sixteen
  // tags can be read from any slot on.
  explicit TextTable(char* memory)
      : tags_(reinterpret_cast<std::uint8_t*>(memory + kSlots * sizeof(Slot))),
        slots_(reinterpret_cast<Slot*>(memory)) {}

  // Keeps `entry` for the text of `key` unless the text has one already,
  // and returns the entry the text has; `added` tells which.
  // Performance-critical: runs for each text the encoder keeps.
  Entry insert(const Key& key, Entry entry, bool& added) {
    const std::uint64_t h = key.hash();
    std::size_t at;
    if (const std::size_t found = locate(key, h, at); found != kSlots) {
      if (slots_[found].entry.kind != entry.kind) both_whole_and_before_target(key);
      added = false;
      return slots_[found].entry;
    }
    if (++used_ > kSlots / 8 * 7) throw std::logic_error("the table of texts is too small");
    tags_[at] = tag(h);
    if (at < kGroup) tags_[kSlots + at] = tag(h);
    copy_key(slots_[at].key, key);
    slots_[at].entry = entry;
    added = true;
    return entry;
  }
  // Performance-critical: runs once or twice per statement.
  Entry find(const Key& key, Kind kind) const {
    std::size_t free_at;
    const std::size_t at = locate(key, key.hash(), free_at);
    if (at == kSlots) return {};
    return slots_[at].entry.kind == kind ? slots_[at].entry : Entry{};
  }
  // Where prefetch() looks.
  const std::uint8_t* tags() const { return tags_; }
  const char* slots() const { return reinterpret_cast<const char*>(slots_); }

 private:
  static constexpr std::size_t kGroup = 16;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  static constexpr std::size_t kMask = kSlots - 1;
  static std::size_t place(std::uint64_t h) { return static_cast<std::size_t>(h >> (64 - kBits)); }
  static std::uint8_t tag(std::uint64_t h) { return static_cast<std::uint8_t>(0x80 | ((h >> 42) & 0x7F)); }
  // The slot of `key`, whose hash is `h`; kSlots where the key is not
  // there, with `free_at` the free slot where it would go. Sixteen tags at
  // a time, the slots of a tag like the key's up to the first free one:
  // most keys looked for or kept are among the sixteen from their place,
  // and no branch on each slot needs guessing.
  std::size_t locate(const Key& key, std::uint64_t h, std::size_t& free_at) const {
    const std::uint8_t t = tag(h);
    for (std::size_t i = place(h);; i = (i + kGroup) & kMask) {
      unsigned same, free;
      tags_at(i, t, same, free);
      if (free != 0) same &= (free & (0u - free)) - 1;
      for (; same != 0; same &= same - 1) {
        const std::size_t at = (i + static_cast<unsigned>(std::countr_zero(same))) & kMask;
        if (slots_[at].key == key) return at;
      }
      if (free != 0) {
        free_at = (i + static_cast<unsigned>(std::countr_zero(free))) & kMask;
        return kSlots;
      }
    }
  }
  // The sixteen slots from `i` on whose tag is `t`, and those that are
  // free, as bits from the lowest.
  void tags_at(std::size_t i, std::uint8_t t, unsigned& same, unsigned& free) const {
#if defined(__SSE2__)
    const __m128i tags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&tags_[i]));
    same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(tags, _mm_set1_epi8(static_cast<char>(t)))));
    free = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(tags, _mm_setzero_si128())));
#else
    same = free = 0;
    for (unsigned j = 0; j < kGroup; ++j) {
      same |= static_cast<unsigned>(tags_[i + j] == t) << j;
      free |= static_cast<unsigned>(tags_[i + j] == 0) << j;
    }
#endif
  }
  // Two slots a cache line.
  struct alignas(32) Slot {
    Key key;
    Entry entry;
  };
  static_assert(sizeof(Slot) == 32);

 public:
  static constexpr std::size_t kSlotBytes = sizeof(Slot);
  // The memory the table takes.
  static constexpr std::size_t kBytes = kSlots * sizeof(Slot) + kSlots + kGroup;

 private:
  std::uint8_t* tags_;  // 0: a free slot
  Slot* slots_;
  std::size_t used_ = 0;
};

// The whole texts, which prefetch() knows; and the few texts before a
// target, in a table of their own small enough to stay in the processor's
// cache (a branch looks its text up without a fetch ahead).
using WholeTexts = TextTable<Key::kPlaceBits>;
using TargetTexts = TextTable<12>;

// The memory of the encoder's tables in one block fresh from the system,
// so zero: the table of texts, the bytes of writes_back_, and an arena for
// the forms of the texts before a target (which asks the heap only once the
// block is full). The block is one huge page where the system allows: the
// first touch of each of the 280 ordinary pages the tables would take
// otherwise costs a fault, about as much as the rest of the encoder's
// making.
class Block {
 public:
  static constexpr std::size_t kBytes = std::size_t{2} << 20;  // a huge page
  static constexpr std::size_t kWritesBack = WholeTexts::kBytes;
  static constexpr std::size_t kTargetTexts = (kWritesBack + 256 * 256 + 63) / 64 * 64;
  static constexpr std::size_t kArena = kTargetTexts + TargetTexts::kBytes;
  static_assert(kArena < kBytes);

  Block() {
    // Mapped a huge page longer, so that a huge page's boundary falls in
    // it; the rest is given back at once.
    void* const m = mmap(nullptr, 2 * kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto mapped = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t start = (mapped + kBytes - 1) & ~std::uintptr_t{kBytes - 1};
    if (start != mapped) munmap(m, start - mapped);
    munmap(reinterpret_cast<void*>(start + kBytes), mapped + kBytes - start);
    data_ = reinterpret_cast<char*>(start);
    madvise(data_, kBytes, MADV_HUGEPAGE);  // only a hint: where there are none, ordinary pages
  }
  ~Block() { munmap(data_, kBytes); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
};

}  // namespace

struct Encoder::Index {
  Block block;
  WholeTexts texts{block.data()};
  TargetTexts target_texts{block.data() + Block::kTargetTexts};
  std::pmr::monotonic_buffer_resource arena{block.data() + Block::kArena, Block::kBytes - Block::kArena};
  std::pmr::vector<TargetForms> targets{&arena};  // by the number a text before a target has in `texts`
};

bool Key::of(std::string_view text, Key& key) {
  if (text.size() >= kWidth) return false;
  char padded[kWidth] = {};
  std::memcpy(padded, text.data(), text.size());
  key = of_padded(padded, text.size());
  return true;
}

void canonical(std::string_view s, std::string& out, bool keep_last_space) {
  bool space = false;  // a blank is pending
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (is_blank(c)) {
      space = true;
      continue;
    }
    if (space && out.size() > start) out += ' ';
    space = false;
    if (c == kMinusSign[0] && s.substr(i, kMinusSign.size()) == kMinusSign) {
      out += '-';
      i += kMinusSign.size() - 1;
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (space && keep_last_space && out.size() > start) out += ' ';
}

std::string shape_of(std::string_view text) {
  std::string shape;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_digit(text[i])) {
      shape += text[i];
      continue;
    }
    shape += '#';
    while (i + 1 < text.size() && is_digit(text[i + 1])) ++i;
  }
  return shape;
}

std::size_t target_start(std::string_view s) {
  std::size_t i = s.size();
  while (i > 0 && is_label_char(s[i - 1])) --i;
  if (i == s.size()) return s.size();
  const std::string_view token = s.substr(i);
  if (is_digit(token[0])) {
    if (!std::all_of(token.begin(), token.end(), is_digit)) return s.size();
    if (i >= 1 && s[i - 1] == '-') return i - 1;
    if (i >= kMinusSign.size() && s.substr(i - kMinusSign.size(), kMinusSign.size()) == kMinusSign)
      return i - kMinusSign.size();
  }
  return i;
}

namespace {

// Calls visit(first, code, row, op, text) for every encoding with a line,
// lowest first (first byte, then second byte): the first byte as 16 * high
// + low tetrad, its code groups, its row, the operands at address 0 and the
// text the listing writes for it.
template <class Visit>
void each_encoding(Visit visit) {
  for (unsigned first = 0; first < 256; ++first) {
    char digits[8];
    std::memcpy(digits, kGroups[first].data(), 4);
    const bool single = disasm::is_single_byte({digits, 4});
    for (unsigned second = 0; second < (single ? 1u : 256u); ++second) {
      std::memcpy(digits + 4, kGroups[second].data(), 4);
      const std::string_view window(digits, single ? 4 : 8);
      const disasm::Fetch f = disasm::fetch_at(window, 0, 0);
      const disasm::Decoded d = disasm::decode(f);
      if (d.row == nullptr) continue;  // no line: no text to assemble from
      Code code;
      std::copy(window.begin(), window.end(), code.digits);
      code.bytes = single ? 1 : 2;
      disasm::Mnemonic m;
      const disasm::Operands op{f.B2, f.A2, 0};
      m.end_at(disasm::put_text(m.data(), *d.row, op));
      visit(first, code, *d.row, op, m.view());
    }
  }
}

// The text before the target of a text that ends in one, and the distance
// it is written with at address 0.
std::string_view before_target(std::string_view canon, const Row& row, const disasm::Operands& op,
                               std::int64_t& distance) {
  distance = disasm::computed_value(row.target, op);
  char number[24];
  const std::string_view written(number,
                                 static_cast<std::size_t>(std::to_chars(number, number + 24, distance).ptr - number));
  if (!canon.ends_with(written))
    throw std::logic_error("a branch target that is not the end of its text: " + std::string(canon));
  return canon.substr(0, canon.size() - written.size());
}

// The canonical text of a row as a key with a hole for each digit that the
// second byte puts into it: a digit of a copied tetrad, or a bit number.
// The encodings of a row follow each other in the walk, and but for those
// digits they all have one text (a row with a branch target: one text
// before the target), so the encoder makes it once for the row, with what
// the digits of each value of either tetrad add to its key: the renderer
// and the fold are not asked for any of them. The texts a row makes are its
// texts and the fields between them (row.h), so the canonical text with
// the holes, as canonical() makes it, is every encoding's canonical text
// with the digits in the holes.
//
// Every row of the tables is such a pattern. One that is not (a text too
// wide for a key, anything after the target, a field in a single byte's
// row, a bit number of two characters) stops the encoder with a logic
// error that names the row's form.
struct Pattern {
  bool marked = false;                    // the text has holes
  std::uint64_t base[3] = {};             // the key, zero in the holes
  std::uint64_t high[16][3], low[16][3];  // what the digits of each value of the high and the low tetrad add
  bool high_fits[16];                     // false: that high tetrad's bit number is not one digit

  // The pattern of `row`; a logic error when it has none.
  void make(const Row& row);

 private:
  std::string raw_, canon_;  // kept from one row to the next, with their room
};

// The error of a row whose texts are no pattern (Pattern), told by its form
// in the instruction reference.
[[noreturn, gnu::noinline, gnu::cold]] void no_pattern(const char* why, const Row& row) {
  throw std::logic_error(why + (": " + form_of(row)));
}

void Pattern::make(const Row& row) {
  marked = false;
  // What goes into each hole: the digits of the second byte's code group,
  // as its tetrads take them from the high one on, or the bit number.
  enum : std::uint8_t { kHigh0, kHigh1, kLow0, kLow1, kBit };
  std::string& raw = raw_;  // the hole for kHigh0 as the byte 1, and so on: no text of a row has them
  raw.clear();
  std::size_t holes = 0;
  bool cut = false;  // the target is passed
  bool fitting = true;
  const auto text = [&](std::string_view s) {
    fitting = fitting && (s.empty() || !cut);
    raw += s;
  };
  const auto field = [&](Field f) {
    if (f == Field::none) return;
    fitting = fitting && !cut;
    if (f == Field::B2 || f == Field::A2) {
      const char first_hole = 1 + (f == Field::B2 ? kHigh0 : kLow0);
      raw += first_hole;
      raw += static_cast<char>(first_hole + 1);
      holes += 2;
    } else if (f == Field::bit) {
      raw += static_cast<char>(1 + kBit);
      ++holes;
    } else {
      cut = true;  // a target: the text before it is kept, its last space too
    }
  };
  text(row.before.view());
  field(row.first);
  text(row.between.view());
  field(row.second);
  text(row.after.view());
  field(row.last);
  std::string& canon = canon_;
  canon.clear();
  canonical(raw, canon, cut);
  if (!fitting) no_pattern("a branch target that is not the end of its text", row);
  if (canon.empty() || canon.size() >= Key::kWidth) no_pattern("a text wider than a slot", row);
  char chars[Key::kWidth] = {};
  std::uint8_t at[6], what[6];
  std::size_t found = 0;
  for (std::size_t i = 0; i < canon.size(); ++i) {
    const auto c = static_cast<unsigned char>(canon[i]);
    if (c < 1 || c > 1 + kBit) {
      chars[i] = canon[i];
    } else {
      if (found == std::size(at)) no_pattern("a row with a hole's byte in its text", row);
      at[found] = static_cast<std::uint8_t>(i);
      what[found++] = static_cast<std::uint8_t>(c - 1);
    }
  }
  if (found != holes) no_pattern("a row with a hole's byte in its text", row);
  const Key key = Key::of_padded(chars, canon.size());
  base[0] = key.first;
  base[1] = key.second;
  base[2] = key.third;
  marked = holes != 0;
  if (!marked) return;
  for (std::size_t v = 0; v < 16; ++v) {
    const std::string_view tetrad(kGroups[v].data() + 2, 2);  // as the walk's code groups have it
    const std::int64_t bit = disasm::computed_value(Field::bit, {tetrad, tetrad, 0});
    high_fits[v] = true;
    char high_chars[Key::kWidth] = {}, low_chars[Key::kWidth] = {};
    for (std::size_t i = 0; i < holes; ++i) {
      switch (what[i]) {
        case kHigh0:
        case kHigh1: high_chars[at[i]] = tetrad[what[i] - kHigh0]; break;
        case kLow0:
        case kLow1: low_chars[at[i]] = tetrad[what[i] - kLow0]; break;
        default:
          high_fits[v] = high_fits[v] && bit >= 0 && bit <= 9;
          high_chars[at[i]] = static_cast<char>('0' + bit);
      }
    }
    std::memcpy(high[v], high_chars, sizeof high[v]);
    std::memcpy(low[v], low_chars, sizeof low[v]);
  }
}

// The making of the encoder's tables: one walk over every encoding with a
// line, lowest first (as each_encoding()), then the forms of the texts
// before a target.
class Builder {
 public:
  Builder(WholeTexts& texts, TargetTexts& target_texts, std::pmr::vector<TargetForms>& targets,
          std::pmr::memory_resource* arena, std::uint8_t* writes_back, std::vector<bool>& has_minus)
      : texts_(texts), target_texts_(target_texts), targets_(targets), arena_(arena), writes_back_(writes_back), has_minus_(has_minus),
        found_(arena) {
    found_.reserve(4096);
    targets_.reserve(512);
  }

  // Performance-critical: runs for each of the 28,816 encodings with a
  // line, in every run of either program that assembles.
  void walk() {
    for (unsigned first = 0; first < 256; ++first) {
      // The first byte looked up once, and the row of each second byte by
      // its pair of tetrads the way decode() finds it for such a byte
      // (decode.h); the fetch window straight from the table of code
      // groups.
      const std::string_view group(kGroups[first].data(), 4);
      const disasm::CodeEntry& entry = disasm::code_table[disasm::code_index(group)];
      const bool single = entry.single_byte;
      const std::uint8_t bytes = single ? 1 : 2;
      for (unsigned second = 0; second < (single ? 1u : 256u); ++second) {
        const char* const next = kGroups[second].data();
        const disasm::Fetch f = single ? disasm::Fetch{group, {}, {}, {}, 0}
                                       : disasm::Fetch{group, {next, 4}, {next, 2}, {next + 2, 2}, 0};
        const Row* const line = single ? disasm::decode(f).row : disasm::decode_detail::row_by_pair(entry, second);
        if (line == nullptr) continue;  // no line: no text to assemble from
        const Row& row = *line;
        if (&row != row_) take(row);
        if (row_minus_) has_minus_[first] = true;
        const std::size_t index = 256 * first + second;
        const unsigned high = second / 16, low = second % 16;
        if (pattern_.marked && (single || !pattern_.high_fits[high]))
          no_pattern(single ? "a field in a single byte's row" : "a bit number of two characters", row);
        const auto word = [this, high, low](std::size_t i) {
          return pattern_.base[i] | (pattern_.marked ? pattern_.high[high][i] | pattern_.low[low][i] : 0);
        };
        const Key key{word(0), word(1), word(2)};
        if (row.target == Field::none) {
          keep_exact(key, index, bytes);
        } else {
          keep_target(key, disasm::computed_value(row.target, {f.B2, f.A2, 0}), index, bytes, row.target);
        }
      }
    }
  }

  // Lays out the forms of each text before a target, by distance from the
  // nearest target to the farthest, and marks the encodings they keep.
  void finish() {
    std::vector<std::int64_t> hi(targets_.size(), std::numeric_limits<std::int64_t>::min());
    for (TargetForms& t : targets_) t.lo = std::numeric_limits<std::int64_t>::max();
    for (const Found& f : found_) {
      TargetForms& t = targets_[f.number];
      t.lo = std::min(t.lo, f.distance);
      hi[f.number] = std::max(hi[f.number], f.distance);
    }
    for (std::size_t number = 0; number < targets_.size(); ++number) {
      TargetForms& t = targets_[number];
      const auto size = static_cast<std::size_t>(hi[number] - t.lo + 1);
      t.by_distance = {std::pmr::polymorphic_allocator<Code>(arena_).allocate(size), size};
      std::uninitialized_value_construct(t.by_distance.begin(), t.by_distance.end());
      t.backward = {std::pmr::polymorphic_allocator<bool>(arena_).allocate(size), size};
      std::uninitialized_value_construct(t.backward.begin(), t.backward.end());
    }
    for (const Found& f : found_) {  // lowest encoding first
      TargetForms& t = targets_[f.number];
      const auto at = static_cast<std::size_t>(f.distance - t.lo);
      Code& kept = t.by_distance[at];
      if (!kept || (t.backward[at] && !f.backward)) {
        kept = code_at(f.index, f.bytes);
        t.backward[at] = f.backward;
      }
    }
    // Which of them the assembler writes back: asked of the forms at
    // address 0 (a target's distance does not depend on the address).
    for (const TargetForms& t : targets_)
      for (const Code& code : t.by_distance)
        if (code) writes_back_[index_of(code)] = 1;
  }

 private:
  // An encoding of a text before a target.
  struct Found {
    std::int64_t distance;
    std::uint16_t number;  // of the text before the target
    std::uint16_t index;   // index_of() the encoding
    std::uint8_t bytes;
    bool backward;
  };

  // Begins the encodings of `row`.
  [[gnu::noinline]] void take(const Row& row) {
    row_ = &row;
    pattern_.make(row);
    // Whether a text holds the minus sign depends on its row alone: the
    // fields are digits, and a negative target has the ASCII one.
    row_minus_ = false;
    for (const std::string_view part : {row.before.view(), row.between.view(), row.after.view()})
      row_minus_ = row_minus_ || part.find(kMinusSign) != std::string_view::npos;
  }

  // Keeps the encoding `index` for the text of `key` unless the text has
  // one already.
  void keep_exact(const Key& key, std::size_t index, std::uint8_t bytes) {
    if (key == last_exact_) return;  // the text of the encoding before, a tetrad the row does not show
    copy_key(last_exact_, key);
    bool added = false;
    texts_.insert(key, {WholeTexts::Kind::exact, bytes, static_cast<std::uint16_t>(index)}, added);
    if (!added) return;
    writes_back_[index] = 1;  // the encoding the text gets, so written back
    if (target_texts_.find(key, TargetTexts::Kind::target).bytes != 0) both_whole_and_before_target(key);
  }

  // Adds the encoding `index`, its target `distance` bytes on, to the forms
  // of the text before the target of the key `prefix`.
  void keep_target(const Key& prefix, std::int64_t distance, std::size_t index, std::uint8_t bytes, Field target) {
    if (prefix != last_prefix_) {
      last_prefix_ = prefix;
      bool added = false;
      const auto number = static_cast<std::uint16_t>(targets_.size());
      last_number_ = target_texts_.insert(prefix, {TargetTexts::Kind::target, 2, number}, added).value;
      if (added) {
        if (texts_.find(prefix, WholeTexts::Kind::exact).bytes != 0) both_whole_and_before_target(prefix);
        const std::string_view text = text_of_key(prefix);
        targets_.emplace_back().word = text.substr(0, text.find(' '));
      }
    }
    found_.push_back({distance, last_number_, static_cast<std::uint16_t>(index), bytes, target == Field::backward});
  }

  WholeTexts& texts_;
  TargetTexts& target_texts_;
  std::pmr::vector<TargetForms>& targets_;
  std::pmr::memory_resource* arena_;
  std::uint8_t* writes_back_;
  std::vector<bool>& has_minus_;
  std::pmr::vector<Found> found_;  // in the walk's order: lowest encoding first
  const Row* row_ = nullptr;
  Pattern pattern_;
  bool row_minus_ = false;
  // The last texts kept, which the next encodings of a row are likely to
  // have again: at first the empty text, which no key is.
  Key last_exact_, last_prefix_;
  std::uint16_t last_number_ = 0;
};

}  // namespace

// What only the messages about a text that is no instruction need: made
// the first time one is told.
struct Encoder::Diagnostics {
  std::unordered_set<std::string> shapes;
  std::vector<std::string> words;
  std::map<std::string, std::vector<std::string>, std::less<>> forms;  // by first word
};

const Encoder::Diagnostics& Encoder::diagnostics() const {
  if (diagnostics_) return *diagnostics_;
  auto x = std::make_unique<Diagnostics>();
  std::set<std::string> words;
  std::map<std::string, std::set<std::string>> seen_forms;
  each_encoding([&](unsigned, const Code&, const Row& row, const disasm::Operands& op, std::string_view text) {
    std::string canon;
    canonical(text, canon);
    const std::string word = canon.substr(0, canon.find(' '));
    words.insert(word);
    std::string form = form_of(row);
    if (seen_forms[word].insert(form).second) x->forms[word].push_back(std::move(form));
    if (row.target == Field::none) {
      x->shapes.insert(shape_of(canon));
    } else {
      std::int64_t distance = 0;
      x->shapes.insert(shape_of(before_target(canon, row, op, distance)));
    }
  });
  x->words.assign(words.begin(), words.end());
  diagnostics_ = std::move(x);
  return *diagnostics_;
}

Encoder::Encoder() : index_(std::make_unique<Index>()), has_minus_(256, false) {
  Index& x = *index_;
  writes_back_ = reinterpret_cast<std::uint8_t*>(x.block.data() + Block::kWritesBack);  // in the block: zero
  Builder b(x.texts, x.target_texts, x.targets, &x.arena, writes_back_, has_minus_);
  b.walk();
  b.finish();
  static_assert(WholeTexts::kSlotBytes == kSlotBytes);
  tags_ = x.texts.tags();
  slots_ = x.texts.slots();
}

Encoder::~Encoder() = default;

const Encoder& Encoder::get() {
  static const Encoder encoder;
  return encoder;
}

Code Encoder::exact(const Key& key) const {
  const WholeTexts::Entry e = index_->texts.find(key, WholeTexts::Kind::exact);
  return e.bytes == 0 ? Code{} : code_at(e.value, e.bytes);
}

Code Encoder::exact(std::string_view text) const {
  Key key;
  return Key::of(text, key) ? exact(key) : Code{};
}


const TargetForms* Encoder::target_forms(const Key& prefix) const {
  const TargetTexts::Entry e = index_->target_texts.find(prefix, TargetTexts::Kind::target);
  return e.bytes == 0 ? nullptr : &index_->targets[e.value];
}

const TargetForms* Encoder::target_forms(std::string_view prefix) const {
  Key key;
  return Key::of(prefix, key) ? target_forms(key) : nullptr;
}

Code Encoder::with_target(const TargetForms* t, std::int64_t distance) const {
  if (t == nullptr || distance < t->lo || distance - t->lo >= static_cast<std::int64_t>(t->by_distance.size()))
    return {};
  return t->by_distance[static_cast<std::size_t>(distance - t->lo)];
}

Reach Encoder::reach(const TargetForms* t) const {
  if (t == nullptr) return {};
  return {t->lo, t->lo + static_cast<std::int64_t>(t->by_distance.size()) - 1, t->word};
}

Code Encoder::encode(std::string_view text, std::int64_t address) const {
  std::string c;
  canonical(text, c);
  if (Code code = exact(c)) return code;
  const std::size_t at = target_start(c);
  if (at == 0 || at == c.size()) return {};
  std::int64_t target = 0;
  const std::string_view number = std::string_view(c).substr(at);
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), target);
  if (ec != std::errc() || end != number.data() + number.size()) return {};
  return with_target(target_forms(std::string_view(c).substr(0, at)), target - address);
}

std::string Encoder::text_of(const Code& code, std::int64_t address) {
  const disasm::Fetch f = disasm::fetch_at(code.groups(), 0, address);
  const disasm::Decoded d = disasm::decode(f);
  if (d.row == nullptr) return {};
  disasm::Mnemonic m;
  m.end_at(disasm::put_text(m.data(), *d.row, {f.B2, f.A2, address}));
  return std::string(m.view());
}

bool Encoder::known_shape(std::string_view shape) const { return diagnostics().shapes.contains(std::string(shape)); }

const std::vector<std::string>& Encoder::words() const { return diagnostics().words; }

std::vector<std::string> Encoder::forms(std::string_view word) const {
  const auto& forms = diagnostics().forms;
  const auto it = forms.find(word);
  return it == forms.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace irga5::assemble
