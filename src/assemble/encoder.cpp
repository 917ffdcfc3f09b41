#include "assemble/encoder.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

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
  std::vector<Code> by_distance;  // [distance - lo]; bytes 0 where no form reaches
  std::vector<bool> backward;     // the form kept there is a backward branch
  std::string word;               // the mnemonic, for messages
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


// The encoding at index_of() `index`, of `bytes` bytes.
Code code_at(std::size_t index, std::uint8_t bytes) {
  Code c;
  const auto put = [](char* p, std::size_t byte) {
    const std::size_t high = byte / 16, low = byte % 16;
    p[0] = static_cast<char>('0' + high / 10);
    p[1] = static_cast<char>('0' + high % 10);
    p[2] = static_cast<char>('0' + low / 10);
    p[3] = static_cast<char>('0' + low % 10);
  };
  put(c.digits, index / 256);
  if (bytes == 2) put(c.digits + 4, index % 256);
  c.bytes = bytes;
  return c;
}

// The texts without a branch target and their encodings, found through an
// open-addressing table whose slots hold the texts themselves: a lookup
// touches one slot, or the next few in the same cache lines. Every text is
// looked up once per statement, and a program uses them all about evenly,
// so what a lookup touches decides the assembler's speed. The table is
// made once and only read afterwards.
class TextTable {
 public:
  static constexpr std::size_t kWidth = Encoder::kLongestText;  // the longest text a slot holds

  TextTable() : slots_(kSlots) {}

  // Keeps `code` for `text` unless the text has one already.
  void insert(std::string_view text, const Code& code) {
    if (text.empty() || text.size() > kWidth) throw std::logic_error("a text wider than a slot: " + std::string(text));
    const std::uint32_t h = hash(text);
    for (std::size_t i = h & kMask;; i = (i + 1) & kMask) {
      Slot& s = slots_[i];
      if (s.size == 0) {
        if (++used_ > kSlots / 8 * 7) throw std::logic_error("the table of texts is too small");
        s.hash = h;
        s.size = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), s.text);
        s.code = index_of(code);
        s.bytes = code.bytes;
        return;
      }
      if (s.hash == h && s.view() == text) return;
    }
  }
  Code find(std::string_view text, std::uint32_t h) const {
    if (text.empty() || text.size() > kWidth) return {};
    for (std::size_t i = h & kMask;; i = (i + 1) & kMask) {
      const Slot& s = slots_[i];
      if (s.size == 0) return {};
      if (s.hash == h && s.view() == text) return code_at(s.code, s.bytes);
    }
  }
  template <class F>
  void for_each(F f) const {
    for (const Slot& s : slots_)
      if (s.size != 0) f(s.view(), code_at(s.code, s.bytes));
  }

 private:
  static constexpr std::size_t kSlots = 1 << 15;
  static constexpr std::size_t kMask = kSlots - 1;
  // Two slots a cache line.
  struct alignas(32) Slot {
    char text[kWidth] = {};
    std::uint8_t size = 0;  // 0: a free slot
    std::uint32_t hash = 0;
    std::uint16_t code = 0;  // index_of() the encoding
    std::uint8_t bytes = 0;
    std::string_view view() const { return {text, size}; }
  };
  static_assert(sizeof(Slot) == 32);
  static std::uint32_t hash(std::string_view s) { return text_hash(s); }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace

struct Encoder::Index {
  TextTable exact;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, TargetForms, NameHash, std::equal_to<>> targets;
};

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
  const auto put2 = [](char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  for (unsigned first = 0; first < 256; ++first) {
    char digits[9] = {};
    put2(digits, first / 16);
    put2(digits + 2, first % 16);
    const bool single = disasm::is_single_byte({digits, 4});
    for (unsigned second = 0; second < (single ? 1u : 256u); ++second) {
      if (!single) {
        put2(digits + 4, second / 16);
        put2(digits + 6, second % 16);
      }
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
  struct Found {
    std::int64_t distance;
    Code code;
    bool backward;
  };
  std::map<std::string, std::vector<Found>> targets;
  std::string canon;
  each_encoding([&](unsigned first, const Code& code, const Row& row, const disasm::Operands& op,
                    std::string_view text) {
    if (text.find(kMinusSign) != std::string_view::npos) has_minus_[first] = true;
    canon.clear();
    canonical(text, canon);
    if (row.target == Field::none) {
      x.exact.insert(canon, code);
      return;
    }
    std::int64_t distance = 0;
    const std::string_view prefix = before_target(canon, row, op, distance);
    targets[std::string(prefix)].push_back({distance, code, row.target == Field::backward});
  });

  for (auto& [prefix, found] : targets) {
    TargetForms t;
    std::int64_t lo = found.front().distance, hi = lo;
    for (const Found& f : found) lo = std::min(lo, f.distance), hi = std::max(hi, f.distance);
    t.lo = lo;
    t.word = prefix.substr(0, prefix.find(' '));
    t.by_distance.resize(static_cast<std::size_t>(hi - lo + 1));
    t.backward.resize(t.by_distance.size());
    for (const Found& f : found) {  // lowest encoding first
      const auto at = static_cast<std::size_t>(f.distance - lo);
      Code& kept = t.by_distance[at];
      if (!kept || (t.backward[at] && !f.backward)) {
        kept = f.code;
        t.backward[at] = f.backward;
      }
    }
    x.targets.emplace(prefix, std::move(t));
  }

  // Which encodings the assembler writes back from their own text: asked
  // of the assembler's own lookups, at address 0 (a target's distance does
  // not depend on the address).
  writes_back_.assign(256 * 256, 0);
  x.exact.for_each([this](std::string_view, const Code& code) { writes_back_[index_of(code)] = 1; });
  for (const auto& [prefix, t] : x.targets)
    for (const Code& code : t.by_distance)
      if (code) writes_back_[index_of(code)] = 1;
}

Encoder::~Encoder() = default;

const Encoder& Encoder::get() {
  static const Encoder encoder;
  return encoder;
}

Code Encoder::exact(std::string_view text, std::uint32_t hash) const {
  return index_->exact.find(text, hash);
}


const TargetForms* Encoder::target_forms(std::string_view prefix) const {
  const auto it = index_->targets.find(prefix);
  return it == index_->targets.end() ? nullptr : &it->second;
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
