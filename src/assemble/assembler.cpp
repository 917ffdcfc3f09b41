#include "assemble/assembler.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <memory>

#include "assemble/encoder.h"
#include "assemble/fold.h"
#include "text/codec.h"
#include "text/shown_name.h"

namespace irga5::assemble {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_label_char(char c) { return is_letter(c) || is_digit(c); }

std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A piece of the source as a message shows it: nothing in it can reach
// the terminal as a control or break the line.
std::string shown(std::string_view utf8) {
  static const std::unique_ptr<text::Codec> codec = text::Codec::open("UTF-8", nullptr);
  return text::shown_name(utf8, *codec);
}

// A piece of the source in guillemets; a long one is cut, at a character's
// start, so that an error line stays a line a person reads.
std::string shown_cut(std::string_view utf8) {
  constexpr std::size_t kShown = 64;
  if (utf8.size() <= kShown) return shown(utf8);
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return shown(utf8.substr(0, cut)) + "...";
}

std::string quoted(std::string_view utf8) { return "«" + shown_cut(utf8) + "»"; }

// True when the word `w` (canonical, capitals) is the directive `name`.
bool is_directive(std::string_view s, std::string_view name) {
  if (s.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((s[i] & ~0x20) != name[i]) return false;
  return s.size() == name.size() || is_blank(s[name.size()]);
}

// Edit distance, for the suggestions of a text that is no instruction.
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The digit runs of a text: where each begins and how long it is.
struct Run {
  std::size_t at, size;
};
std::vector<Run> digit_runs(std::string_view s) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < s.size();) {
    if (!is_digit(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    runs.push_back({i, j - i});
    i = j;
  }
  return runs;
}

// The bytes of a name of up to eight in a word, read without a loop: the
// pieces read overlap where the name is shorter than them, and with its
// size, they tell every byte.
std::uint64_t name_word(const char* p, std::size_t size) {
  if (size >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + size - 4, 4);
    return std::uint64_t{hi} << 32 | lo;
  }
  if (size == 0) return 0;
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
}

// The hash of a label's name, eight bytes at a time.
// Performance-critical: runs once per label and per branch to one.
std::uint64_t name_hash(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0xC2B2AE3D27D4EB4Fu;
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ name.size();
  const auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * kMultiplier;
    h ^= h >> 31;
  };
  const char* const p = name.data();
  const std::size_t size = name.size();
  if (size <= 8) {
    mix(name_word(p, size));
  } else {
    // Whole words, then the last eight bytes, which may overlap the last word.
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      std::memcpy(&w, p + i, 8);
      mix(w);
    }
    std::memcpy(&w, p + size - 8, 8);
    mix(w);
  }
  h *= kMultiplier;
  return h ^ (h >> 32);
}

int value_of(std::string_view digits) {
  int v = 0;
  for (char c : digits.substr(0, 6)) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

void Assembler::error_at(std::size_t line, std::size_t column, std::string message) {
  if (errors_.size() >= kMaxErrors) {
    left_out_ = true;
    return;
  }
  errors_.push_back({line, column, std::move(message)});
}

void Assembler::error(std::size_t column, std::string message) { error_at(line_, column, std::move(message)); }

std::size_t Assembler::column_of(std::size_t byte) const {
  std::size_t column = 1;
  for (std::size_t i = 0; i < byte && i < text_.size(); ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  return column;
}

Assembler::Assembler(std::pmr::memory_resource* memory) : enc_(Encoder::get()), digits_(memory) {}

// A line as parse() reads it: where its statement is, and the key of the
// statement as it stands, where it may be a whole instruction written as
// the encoder keeps it (as irga5dis --asm writes it).
struct Assembler::Parsed {
  std::string_view text;
  const char* statement = nullptr;  // its first byte (not a blank); null: none
  const char* stop = nullptr;       // its ';', or the end of the line
  std::size_t size = 0;             // up to `stop`, without the blanks at its end
  bool whole = false;               // `key` is the statement's text
  bool padded = false;              // a key's width of bytes may be read from the statement on
  Key key;
};

// Performance-critical: runs once per line of the source.
void Assembler::parse(std::string_view text, Parsed& l) const {
  l.text = text;
  l.statement = nullptr;
  l.whole = false;
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  // An indent of eight spaces at a time, then a blank at a time.
  for (std::uint64_t w; end - p >= 8 && (std::memcpy(&w, p, 8), w == 0x2020202020202020u);) p += 8;
  while (p < end && is_blank(*p)) ++p;
  // A comment runs from ";" to the end of the line; no mnemonic has one.
  if (p == end || *p == ';') return;
  const char* text_end = p;
  l.statement = p;
  l.stop = statement_end(p, end, text_end);
  l.size = static_cast<std::size_t>(text_end - p);
  look_ahead(l, end);
}

// Performance-critical: runs once per statement.
void Assembler::look_ahead(Parsed& l, const char* readable) const {
  // A text the encoder may know as it stands (the directives aside): its
  // place in the encoder's table is fetched from memory while the line
  // before is taken. A label has a colon, which no text has.
  const char* const s = l.statement;
  const std::size_t size = l.size;
  if (s[size - 1] == ':') {
    // A label alone: where its name is looked for.
    prefetch_label(std::string_view(s, size - 1));
    return;
  }
  const bool directive = (s[0] == 'D' && size >= 2 && s[1] == 'B') || (s[0] == 'O' && size >= 3 && s[1] == 'R' && s[2] == 'G');
  if (size < Key::kWidth && !directive) {
    l.padded = readable - l.statement >= static_cast<std::ptrdiff_t>(Key::kWidth);
    l.whole = l.padded ? (l.key = Key::of_padded(s, size), true) : Key::of(std::string_view(s, size), l.key);
    enc_.prefetch(l.key);
  }
}

#if defined(__SSE2__)
// Performance-critical: runs once per line of the source. Sixteen bytes
// at a time, where the text holds sixteen more: the blanks before the
// statement, the statement up to its ';' or the line's end, and the
// comment up to the line's end. Null where a piece of the line is too
// near the end of the text: that line the long way.
const char* Assembler::scan(const char* p, const char* end, Parsed& l) const {
  const __m128i newline = _mm_set1_epi8('\n'), semicolon = _mm_set1_epi8(';');
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  const auto blanks = [&](__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))));
  };
  l.text = {p, 0};
  l.statement = nullptr;
  l.whole = false;
  const char* q = p;
  unsigned b;
  for (;; q += 16) {
    if (end - q < 16) return nullptr;
    b = blanks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    if (b != 0xFFFF) break;
  }
  const char* const start = q + std::countr_zero(~b);
  // The statement: to its ';' or the line's end, and its last byte that
  // is not a blank.
  const char* last = start;
  const char* stop;
  for (q = start;; q += 16) {
    if (end - q < 16) return nullptr;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const auto ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, newline))));
    unsigned text = ~blanks(v) & 0xFFFF;
    if (ends != 0) {
      const unsigned at = static_cast<unsigned>(std::countr_zero(ends));
      text &= (1u << at) - 1;
      if (text != 0) last = q + 32 - std::countl_zero(text);
      stop = q + at;
      break;
    }
    if (text != 0) last = q + 32 - std::countl_zero(text);
  }
  // The comment, to the line's end.
  const char* line_end = stop;
  if (*stop == ';') {
    for (q = stop + 1;; q += 16) {
      if (end - q < 16) return nullptr;
      const auto ends = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), newline)));
      if (ends != 0) {
        line_end = q + std::countr_zero(ends);
        break;
      }
    }
  }
  l.text = {p, static_cast<std::size_t>(line_end - p)};
  if (start != stop) {
    l.statement = start;
    l.stop = stop;
    l.size = static_cast<std::size_t>(last - start);
    look_ahead(l, end);
  }
  return line_end + 1;
}
#else
const char* Assembler::scan(const char*, const char*, Parsed&) const { return nullptr; }
#endif

std::size_t Assembler::take_lines(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // Each line is read a few lines before it is taken, so that what it
  // looks up is on its way from memory meanwhile.
  constexpr std::size_t kAhead = 4;  // a power of two
  Parsed ahead[kAhead];
  std::size_t read = 0, taken = 0;
  for (;; ++read) {
    if (read - taken == kAhead) take(ahead[taken++ % kAhead]);
    Parsed& l = ahead[read % kAhead];
    const char* next = scan(p, end, l);
    if (next == nullptr) {
      // Near the end of the text: a line at a time.
      const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (newline == nullptr) break;
      next = static_cast<const char*>(newline) + 1;
      parse(std::string_view(p, static_cast<std::size_t>(next - 1 - p)), l);
    }
    p = next;
  }
  while (taken < read) take(ahead[taken++ % kAhead]);
  return static_cast<std::size_t>(p - text.data());
}

void Assembler::prefetch_label(std::string_view name) const {
  if (label_slots_.empty()) return;
  __builtin_prefetch(&label_slots_[label_place(name_hash(name) >> 32)]);
}

// Performance-critical: runs once per line of the source.
void Assembler::take(const Parsed& l) {
  ++line_;
  text_ = l.text;
  if (l.statement == nullptr) return;
  const std::string_view s(l.statement, l.size);
  if (l.whole) {
    if (const Code code = enc_.exact(l.key)) return emit(code);
    // A branch written as the encoder keeps the text before its target
    // (no whole text is such a text with a name or a number after it).
    if (branch(s, s, static_cast<std::size_t>(l.statement - l.text.data()), l.padded)) return;
  }
  if (*l.statement == 'D' && quick_db(s)) return;
  const char* const end = l.text.data() + l.text.size();
  const char* p = l.statement;
  // A label: a name and a colon.
  if (is_letter(*p)) {
    const char* q = p + 1;
    while (q < end && is_label_char(*q)) ++q;
    if (q < end && *q == ':') {
      define(std::string_view(p, static_cast<std::size_t>(q - p)), static_cast<std::size_t>(p - l.text.data()));
      p = q + 1;
      while (p < end && is_blank(*p)) ++p;
      if (p == end || *p == ';') return;
    }
  }
  statement(p, end, p == l.statement);
}

void Assembler::line(std::string_view text) {
  Parsed l;
  parse(text, l);
  take(l);
}

void Assembler::statement(const char* p, const char* end, bool looked_up) {
  const auto at = static_cast<std::size_t>(p - text_.data());
  Folded f;
  const bool folded = fold(p, end, f);
  const std::string_view c(f.canon, f.size);
  // Written as the encoder keeps it: looked up already.
  const bool same = looked_up && c == std::string_view(p, static_cast<std::size_t>(trim_blanks(p, f.stop) - p));
  if (folded && !same) {
    if (f.size < Key::kWidth && !c.starts_with("DB") && !c.starts_with("ORG")) {
      if (const Code code = enc_.exact(Key::of_padded(f.canon, f.size))) return emit(code);
    }
    if (quick_db(c)) return;
  }
  const std::string_view s = trim_end(std::string_view(p, static_cast<std::size_t>(f.stop - p)));
  if (!folded || !branch(c, s, at, true)) long_statement(s, at);
}

// Performance-critical: runs once per DB line.
bool Assembler::quick_db(std::string_view c) {
  // "DB", then groups of four digits, each after ", ", "," or, the first,
  // a space: as irga5dis --asm writes them.
  if (c.size() < 7 || std::memcmp(c.data(), "DB ", 3) != 0 || short_group_) return false;
  const char* const end = c.data() + c.size();
  const auto four_digits = [](const char* g) {
    std::uint32_t w;
    std::memcpy(&w, g, 4);
    const std::uint32_t x = w ^ 0x30303030u;  // a digit's byte is 0 to 9
    return ((x + 0x76767676u) | x) & 0x80808080u ? false : true;
  };
  const char* g = c.data() + 3;
  for (;;) {
    if (end - g < 4 || !four_digits(g)) return false;
    g += 4;
    if (g == end) break;
    if (*g != ',') return false;
    g += end - g > 1 && g[1] == ' ' ? 2 : 1;
  }
  for (g = c.data() + 3;;) {
    digits_.put_group(g);
    ++address_;
    g += 4;
    if (g == end) return true;
    g += g[1] == ' ' ? 2 : 1;
  }
}

bool Assembler::branch(std::string_view c, std::string_view s, std::size_t at, bool padded) {
  // The target: the last run of letters, digits and '_'; a number may have
  // a sign. As target_start() finds it in the text as written.
  std::size_t t = c.size();
  while (t > 0 && is_label_char(c[t - 1])) --t;
  if (t == 0 || t == c.size()) return false;
  const bool number = is_digit(c[t]);
  std::size_t prefix = t;
  if (number) {
    if (!std::all_of(c.begin() + static_cast<std::ptrdiff_t>(t), c.end(), is_digit)) return false;
    if (c[t - 1] == '-') {
      if (--prefix == 0) return false;
    }
  }
  Key key;
  if (padded && prefix < Key::kWidth) {
    key = Key::of_padded(c.data(), prefix);
  } else if (!Key::of(c.substr(0, prefix), key)) {
    return false;
  }
  const TargetForms* forms = enc_.target_forms(key);
  if (forms == nullptr) return false;
  // Everything up to the end of the statement is ASCII: a column is a byte.
  const std::size_t column = at + s.size() - (c.size() - prefix) + 1;
  if (number) {
    std::int64_t target = 0;
    const auto [end, ec] = std::from_chars(c.data() + prefix, c.data() + c.size(), target);
    if (ec != std::errc() || end != c.data() + c.size()) return false;
    const Code code = enc_.with_target(forms, target - address_);
    if (!code) return false;
    emit(code);
    return true;
  }
  to_label(forms, std::string_view(s.data() + s.size() - (c.size() - t), c.size() - t), column);
  return true;
}

void Assembler::to_label(const TargetForms* forms, std::string_view name, std::size_t column) {
  // A label already defined is filled in now; one further on at the end.
  const std::uint32_t id = label_id(name);
  const std::size_t here = digits().size();
  emit("00000000", 2);
  Label& label = labels_[id];
  if (label.line != 0) return put_branch(here, forms, label, address_ - 2, line_, column);
  // Waits for the label, first in its chain.
  std::uint32_t place = free_fixup_;
  if (place != 0) {
    free_fixup_ = fixups_[place - 1].next;
  } else {
    if (fixups_.size() >= 0xFFFFFFFFu) throw std::bad_alloc();
    fixups_.push_back({});
    place = static_cast<std::uint32_t>(fixups_.size());
  }
  fixups_[place - 1] = {here, forms, address_ - 2, static_cast<std::uint32_t>(line_),
                        static_cast<std::uint32_t>(column), label.waiting};
  label.waiting = place;
}

void Assembler::define(std::string_view name, std::size_t at) {
  Label& label = labels_[label_id(name)];
  if (label.line != 0) {
    error(column_of(at), "метка " + quoted(name) + " уже определена в строке " + std::to_string(label.line));
  } else {
    label.address = address_;
    label.line = line_;
    // The branches that waited for it, and their places free again.
    for (std::uint32_t place = label.waiting; place != 0;) {
      Fixup& f = fixups_[place - 1];
      put_branch(f.at, f.forms, label, f.address, f.line, f.column);
      const std::uint32_t next = f.next;
      f.next = free_fixup_;
      free_fixup_ = place;
      place = next;
    }
    label.waiting = 0;
  }
}

void Assembler::long_statement(std::string_view s, std::size_t at) {
  if (is_directive(s, "ORG")) return org(s.substr(3), at + 3);
  if (is_directive(s, "DB")) return db(s.substr(2), at + 2);
  instruction(s, at);
}

void Assembler::org(std::string_view arg, std::size_t at) {
  const std::size_t i = skip_blanks(arg, 0);
  const std::string_view n = arg.substr(i);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
  if (n.empty() || !is_digit(n[0]) || ec != std::errc() || end != n.data() + n.size() || value > kOriginLimit) {
    error(column_of(at + i), "неверное число в ORG: нужно десятичное число от 0 до " + std::to_string(kOriginLimit));
    return;
  }
  if (!digits().empty() || short_group_) {
    error(column_of(at - 3), "ORG после первого байта программы");
    return;
  }
  if (org_given_) {
    error(column_of(at - 3), "ORG уже задан в строке " + std::to_string(org_line_));
    return;
  }
  org_given_ = true;
  org_line_ = line_;
  // Labels defined before it stand at the first byte too.
  for (Label& label : labels_)
    if (label.line != 0) label.address = static_cast<std::int64_t>(value);
  address_ = static_cast<std::int64_t>(value);
}

void Assembler::db(std::string_view args, std::size_t at) {
  std::size_t i = 0;
  bool any = false;
  for (;;) {
    i = skip_blanks(args, i);
    std::size_t j = i;
    while (j < args.size() && args[j] != ',' && !is_blank(args[j])) ++j;
    const std::string_view group = args.substr(i, j - i);
    if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), is_digit)) {
      error(column_of(at + i), "в DB нужна кодовая группа из четырёх цифр");
      return;
    }
    if (group.size() < 4) {
      // Only the program's last group may be short: seen at the next byte.
      emit(group, 0);
      short_group_ = true;
      short_line_ = line_;
      short_column_ = column_of(at + i);
    } else {
      emit(group, 1);
    }
    any = true;
    j = skip_blanks(args, j);
    if (j == args.size()) break;
    if (args[j] != ',') {
      error(column_of(at + j), "в DB нужна кодовая группа из четырёх цифр");
      return;
    }
    i = j + 1;
  }
  if (!any) error(column_of(at), "в DB нужна кодовая группа из четырёх цифр");
}

void Assembler::emit(std::string_view groups, std::size_t bytes) {
  if (short_group_) {
    error_at(short_line_, short_column_, "группа из 1-3 цифр может быть только последней группой программы");
    short_group_ = false;
  }
  digits_.append(groups);
  address_ += static_cast<std::int64_t>(bytes);
}

// Performance-critical: runs once per instruction.
void Assembler::emit(const Code& code) {
  if (short_group_) [[unlikely]]
    return emit(code.groups(), code.bytes);
  digits_.put(code.digits, 4u * code.bytes);
  address_ += code.bytes;
}

void Assembler::instruction(std::string_view s, std::size_t at) {
  const Encoder& enc = enc_;
  canon_.clear();
  canonical(s, canon_);
  if (const Code code = enc.exact(canon_)) return emit(code.groups(), code.bytes);

  // A text that ends in a branch target: a number or a label.
  const std::size_t t = target_start(s);
  if (t > 0 && t < s.size()) {
    std::string prefix;
    canonical(s.substr(0, t), prefix, true);
    if (const TargetForms* forms = enc.target_forms(prefix)) {
      const std::string_view token = s.substr(t);
      const std::size_t column = column_of(at + t);
      if (!is_letter(token[0])) {
        std::string number;
        canonical(token, number);  // U+2212 as '-'
        std::int64_t target = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), target);
        if (ec == std::errc() && end == number.data() + number.size()) {
          if (const Code code = enc.with_target(forms, target - address_)) return emit(code.groups(), 2);
        }
        const Reach r = enc.reach(forms);
        error(column, "адрес " + shown_cut(token) + " вне досягаемости " + std::string(r.word) + " из адреса " +
                          std::to_string(address_) + ": от " + std::to_string(address_ + r.nearest) + " до " +
                          std::to_string(address_ + r.farthest));
        return emit("00000000", 2);
      }
      return to_label(forms, token, column);
    }
    diagnose(s, canon_, at, true);
    return;
  }
  diagnose(s, canon_, at, false);
}

// Tells why the text `s` (canonical `canon`) at byte `at` of the line is no
// instruction: a number out of range in a known form, a form the
// mnemonic does not have, or an unknown mnemonic, with the nearest texts.
void Assembler::diagnose(std::string_view s, std::string_view canon, std::size_t at, bool with_target) {
  // Past the last error shown, only the count matters.
  if (errors_.size() >= kMaxErrors) {
    left_out_ = true;
    return;
  }
  const Encoder& enc = enc_;
  // The text before a target, where that is a known form; else the whole.
  std::string_view form = canon;
  std::string prefix;
  if (with_target) {
    canonical(s.substr(0, target_start(s)), prefix, true);
    if (enc.known_shape(shape_of(prefix))) form = prefix;
  }
  // The instruction takes two bytes whatever its error, when its form is
  // known; the addresses after it stay as the writer meant them.
  if (enc.known_shape(shape_of(form))) {
    const std::vector<Run> canon_runs = digit_runs(form);
    const std::vector<Run> raw_runs = digit_runs(s);
    const std::string word(form.substr(0, form.find(' ')));
    for (std::size_t k = 0; k < canon_runs.size() && k < raw_runs.size(); ++k) {
      const Run& r = canon_runs[k];
      const std::string_view digits = form.substr(r.at, r.size);
      const char before = r.at > 0 ? form[r.at - 1] : ' ';
      const std::size_t column = column_of(at + raw_runs[k].at);
      if ((word == "BBIS" || word == "BBIC") && k == 0) {
        const bool bbis = word == "BBIS";
        if (bbis ? value_of(digits) > 7 || digits.size() != 1 : digits.size() != 2 || value_of(digits) > 7) {
          error(column, "номер бита " + std::string(digits) + (bbis ? " вне диапазона 0-7" : " вне диапазона 00-07"));
          return emit("00000000", 2);
        }
        continue;
      }
      if (before == 'R' || before == 'S' || before == 'T') {
        if (digits.size() == 1 && before == 'R') {
          error(column, "номер регистра пишется двумя цифрами: 0" + std::string(digits) + ", а не " + std::string(digits));
          return emit("00000000", 2);
        }
        if (value_of(digits) > 15 || digits.size() > 2) {
          error(column, "номер регистра " + std::string(digits) + " вне диапазона 00-15");
          return emit("00000000", 2);
        }
        continue;
      }
      if (digits.size() == 4 || digits.size() == 2) {
        for (std::size_t d = 0; d < digits.size(); d += 2) {
          if (value_of(digits.substr(d, 2)) > 15) {
            error(column, "тетрада " + std::string(digits.substr(d, 2)) + " вне диапазона 00-15");
            return emit("00000000", 2);
          }
        }
      }
    }
  }

  // The nearest texts: for an unknown first word, the known words nearest
  // to it put in its place; for a known one, its nearest forms.
  const std::string word(canon.substr(0, canon.find(' ')));
  const std::vector<std::string>& words = enc.words();
  std::vector<std::string> near;
  if (std::binary_search(words.begin(), words.end(), word)) {
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (std::string& f : enc.forms(word)) {
      std::string cf;
      canonical(f, cf);
      ranked.emplace_back(distance(shape_of(canon), shape_of(cf)), std::move(f));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < ranked.size() && k < 3; ++k) near.push_back(ranked[k].second);
    std::string msg = "у команды " + shown(word) + " нет такой формы: " + quoted(s);
    for (std::size_t k = 0; k < near.size(); ++k) msg += (k == 0 ? "; может быть, " : ", ") + near[k];
    if (!near.empty()) msg += '?';
    error(column_of(at), std::move(msg));
    return;
  }
  // Words at most this far: a slip of a letter or two, not another word.
  // A word far longer than any mnemonic (a line of anything) is near none.
  const std::size_t limit = std::max<std::size_t>(1, std::min<std::size_t>(2, word.size() / 2));
  std::size_t best = limit + 1;
  for (const std::string& w : word.size() <= Encoder::kLongestWord + limit ? words : std::vector<std::string>{}) {
    const std::size_t d = distance(word, w);
    if (d > limit) continue;
    if (d < best) {
      best = d;
      near.clear();
    }
    if (d == best && near.size() < 3) near.push_back(w);
  }
  std::string msg = "неизвестная команда " + quoted(s);
  for (std::size_t k = 0; k < near.size(); ++k) {
    // The whole text with the word put right, where that is an instruction.
    const std::string fixed = near[k] + std::string(canon.substr(word.size()));
    std::string shown_text = near[k];
    if (const Code code = enc.encode(fixed, address_)) {
      shown_text = Encoder::text_of(code, address_);
    } else if (const std::vector<std::string> forms = enc.forms(near[k]); forms.size() == 1) {
      shown_text = forms.front();
    }
    msg += (k == 0 ? "; может быть, " : ", ") + shown_text;
  }
  if (!near.empty()) msg += '?';
  error(column_of(at), std::move(msg));
}

std::size_t Assembler::label_place(std::uint64_t hi) const {
  return static_cast<std::size_t>(hi >> (32 - label_bits_));
}

std::uint32_t Assembler::label_id(std::string_view name) {
  const std::uint64_t hi = name_hash(name) >> 32;
  if (labels_.size() >= label_slots_.size() / 2) {
    // Grown to twice the size: every label's place found anew from the
    // high half of its hash that its slot holds.
    io::ZeroedArray<std::uint64_t> slots(label_slots_.empty() ? first_label_slots_ : 2 * label_slots_.size());
    label_bits_ = static_cast<unsigned>(std::countr_zero(slots.size()));
    const std::size_t mask = slots.size() - 1;
    for (const std::uint64_t slot : label_slots_) {
      if (slot == 0) continue;
      std::size_t i = label_place(slot >> 32);
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
    label_slots_ = std::move(slots);
  }
  const std::size_t mask = label_slots_.size() - 1;
  for (std::size_t i = label_place(hi);; i = (i + 1) & mask) {
    const std::uint64_t slot = label_slots_[i];
    if (slot == 0) {
      // An index and a name's size each fit in 32 bits.
      if (labels_.size() >= 0xFFFFFFFFu || name.size() > 0xFFFFFFFFu) throw std::bad_alloc();
      const auto id = static_cast<std::uint32_t>(labels_.size());
      labels_.push_back({0, 0, names_.size(), static_cast<std::uint32_t>(name.size())});
      names_ += name;
      label_slots_[i] = hi << 32 | (std::uint64_t{id} + 1);
      return id;
    }
    if (slot >> 32 == hi) {
      const std::uint32_t id = static_cast<std::uint32_t>(slot) - 1;
      const std::string_view known = name_of(labels_[id]);
      if (known.size() == name.size() &&
          (name.size() <= 8 ? name_word(known.data(), known.size()) == name_word(name.data(), name.size())
                            : std::memcmp(known.data(), name.data(), name.size()) == 0))
        return id;
    }
  }
}

void Assembler::put_branch(std::size_t at, const TargetForms* forms, const Label& l, std::int64_t address,
                           std::size_t line, std::size_t column) {
  const Encoder& enc = enc_;
  const Code code = enc.with_target(forms, l.address - address);
  if (!code) {
    if (errors_.size() >= kMaxErrors) {  // only counted: no message made
      left_out_ = true;
      return;
    }
    const Reach r = enc.reach(forms);
    error_at(line, column,
             "адрес " + std::to_string(l.address) + " (метка " + quoted(name_of(l)) + ") вне досягаемости " +
                 std::string(r.word) + " из адреса " +
                 std::to_string(address) + ": от " + std::to_string(address + r.nearest) + " до " +
                 std::to_string(address + r.farthest));
    return;
  }
  std::copy_n(code.digits, 8, digits_.data() + at);
}

void Assembler::expect(std::uint64_t bytes) {
  // A statement of the --asm source makes a group or two out of a line of
  // some forty bytes; a larger program grows as it comes.
  digits_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(bytes / 4 + 64, std::uint64_t{1} << 30)));
  // The --asm source has a label about every five hundred bytes: the
  // table of labels is made at once as large as that many labels need (up
  // to a million slots), not grown through every size below. Its pages
  // are taken only as labels land on them.
  while (first_label_slots_ < (std::size_t{1} << 20) && first_label_slots_ < bytes / 256) first_label_slots_ *= 2;
}

void Assembler::finish() {
  // The branches still waiting: to labels never defined, told in the order
  // of their lines.
  struct Undefined {
    std::uint32_t line, column, label;
  };
  std::vector<Undefined> undefined;
  for (std::uint32_t id = 0; id < labels_.size(); ++id)
    for (std::uint32_t place = labels_[id].waiting; place != 0; place = fixups_[place - 1].next)
      undefined.push_back({fixups_[place - 1].line, fixups_[place - 1].column, id});
  std::sort(undefined.begin(), undefined.end(), [](const Undefined& a, const Undefined& b) { return a.line < b.line; });
  for (const Undefined& u : undefined) {
    if (errors_.size() >= kMaxErrors) {
      left_out_ = true;
      break;
    }
    error_at(u.line, u.column, "метка " + quoted(name_of(labels_[u.label])) + " не определена");
  }
  if (!digits().empty() && digits().size() < 4)
    error_at(short_line_, short_column_, "программа из одной неполной группы не может быть записана: строки для неё нет");
  std::stable_sort(errors_.begin(), errors_.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}

// Performance-critical: writes every group of the program.
void Assembler::put_program(std::string& out, std::size_t& at, std::size_t room) const {
  const std::size_t whole = digits().size() / 4 * 4;
  const bool cut = whole != digits().size();  // a last group of one to three digits
  if (at < whole && out.size() < room) {
    // The groups that fill the room, a line of five bytes each; the one
    // before a short last group without its line end.
    std::size_t groups = (whole - at) / 4;
    if (room != static_cast<std::size_t>(-1)) groups = std::min(groups, (room - out.size() + 4) / 5);
    const std::size_t start = out.size();
    out.resize(start + 5 * groups);
    char* p = out.data() + start;
    const char* d = digits().data() + at;
    for (std::size_t k = 0; k < groups; ++k, p += 5, d += 4) {
      std::memcpy(p, d, 4);
      p[4] = '\n';
    }
    at += 4 * groups;
    // The short last group goes on the line of the group before it.
    if (cut && at == whole) out.pop_back();
  }
  if (at == whole && cut && out.size() < room) {
    out.append(digits().substr(whole));
    out += '\n';
    at = digits().size();
  }
}

std::vector<Symbol> Assembler::symbols() const {
  std::vector<Symbol> list;
  for (const Label& label : labels_)
    if (label.line != 0) list.push_back({label.address, std::string(name_of(label))});
  std::sort(list.begin(), list.end(),
            [](const Symbol& a, const Symbol& b) { return a.address != b.address ? a.address < b.address : a.name < b.name; });
  return list;
}

}  // namespace irga5::assemble
