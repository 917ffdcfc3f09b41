#include "assemble/assembler.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "assemble/encoder.h"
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

// Performance-critical: runs once per line of the source.
void Assembler::prepare(std::string_view text, Prepared& p) const {
  p.size = 0;
  std::uint32_t h = kTextHashStart;
  bool blank = false;  // blanks wait for the next character: none at the end
  for (char c : text) {
    if (c == ';') break;
    if (c == ' ' || c == '\t') {
      blank = p.size != 0;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80 || c == ':') {
      p.size = 0;
      return;
    }
    if (blank) {
      if (p.size == sizeof p.canon) return void(p.size = 0);
      p.canon[p.size++] = ' ';
      h = hash_step(h, ' ');
      blank = false;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (p.size == sizeof p.canon) return void(p.size = 0);
    p.canon[p.size++] = c;
    h = hash_step(h, c);
  }
  p.hash = text_hash_end(h);
}

bool Assembler::quick(std::string_view text) {
  Prepared p;
  prepare(text, p);
  if (p.size == 0) return false;
  const Code code = enc_.exact(std::string_view(p.canon, p.size), p.hash);
  if (!code) return false;
  ++line_;
  text_ = text;
  emit(code.groups(), code.bytes);
  return true;
}

void Assembler::line(std::string_view text) {
  if (quick(text)) return;
  ++line_;
  text_ = text;
  // A comment runs from ";" to the end of the line; no mnemonic has one.
  std::string_view s = text.substr(0, text.find(';'));
  std::size_t i = skip_blanks(s, 0);
  // A label: a name and a colon.
  if (i < s.size() && is_letter(s[i])) {
    std::size_t j = i;
    while (j < s.size() && is_label_char(s[j])) ++j;
    if (j < s.size() && s[j] == ':') {
      Label& label = labels_[label_id(s.substr(i, j - i))];
      if (label.line != 0) {
        error(column_of(i), "метка " + quoted(label.name) + " уже определена в строке " + std::to_string(label.line));
      } else {
        label.address = address_;
        label.line = line_;
      }
      i = skip_blanks(s, j + 1);
    }
  }
  const std::string_view rest = trim_end(s.substr(i));
  if (!rest.empty()) statement(rest, i);
}

void Assembler::statement(std::string_view s, std::size_t at) {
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
  if (!digits_.empty() || short_group_) {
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
    const std::size_t column = column_of(at + i);
    if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), is_digit)) {
      error(column, "в DB нужна кодовая группа из четырёх цифр");
      return;
    }
    if (group.size() < 4) {
      // Only the program's last group may be short: seen at the next byte.
      emit(group, 0);
      short_group_ = true;
      short_line_ = line_;
      short_column_ = column;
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
  digits_ += groups;
  address_ += static_cast<std::int64_t>(bytes);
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
      // A label already defined is filled in now; one further on at the end.
      const std::uint32_t id = label_id(token);
      const std::size_t here = digits_.size();
      emit("00000000", 2);
      if (labels_[id].line != 0) {
        put_branch(here, forms, labels_[id], address_ - 2, line_, column);
      } else {
        fixups_.push_back({here, forms, id, static_cast<std::uint32_t>(line_), static_cast<std::uint32_t>(column),
                           address_ - 2});
      }
      return;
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

std::uint32_t Assembler::label_id(std::string_view name) {
  if (const auto it = label_ids_.find(name); it != label_ids_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(labels_.size());
  label_ids_.emplace(std::string(name), id);
  labels_.push_back({0, 0, std::string(name)});
  return id;
}

void Assembler::put_branch(std::size_t at, const TargetForms* forms, const Label& l, std::int64_t address,
                           std::size_t line, std::size_t column) {
  const Encoder& enc = Encoder::get();
  const Code code = enc.with_target(forms, l.address - address);
  if (!code) {
    const Reach r = enc.reach(forms);
    error_at(line, column,
             "адрес " + std::to_string(l.address) + " (метка " + quoted(l.name) + ") вне досягаемости " +
                 std::string(r.word) + " из адреса " +
                 std::to_string(address) + ": от " + std::to_string(address + r.nearest) + " до " +
                 std::to_string(address + r.farthest));
    return;
  }
  std::copy_n(code.digits, 8, digits_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Assembler::expect(std::uint64_t bytes) {
  // A statement of the --asm source makes a group or two out of a line of
  // some forty bytes; a larger program grows as it comes.
  digits_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(bytes / 4 + 64, std::uint64_t{1} << 30)));
}

void Assembler::finish() {
  for (const Fixup& f : fixups_) {
    const Label& label = labels_[f.label];
    if (label.line == 0) {
      error_at(f.line, f.column, "метка " + quoted(label.name) + " не определена");
      continue;
    }
    put_branch(f.at, f.forms, label, f.address, f.line, f.column);
  }
  if (!digits_.empty() && digits_.size() < 4)
    error_at(short_line_, short_column_, "программа из одной неполной группы не может быть записана: строки для неё нет");
  std::stable_sort(errors_.begin(), errors_.end(),
                   [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
}

void Assembler::put_program(std::string& out, std::size_t& at, std::size_t room) const {
  const std::size_t whole = digits_.size() / 4 * 4;
  const bool cut = whole != digits_.size();  // a last group of one to three digits
  while (at < whole && out.size() < room) {
    out.append(digits_, at, 4);
    at += 4;
    // The short last group goes on the line of the group before it.
    if (!(cut && at == whole)) out += '\n';
  }
  if (at == whole && cut && out.size() < room) {
    out.append(digits_, whole, std::string::npos);
    out += '\n';
    at = digits_.size();
  }
}

std::vector<Symbol> Assembler::symbols() const {
  std::vector<Symbol> list;
  for (const Label& label : labels_)
    if (label.line != 0) list.push_back({label.address, label.name});
  std::sort(list.begin(), list.end(),
            [](const Symbol& a, const Symbol& b) { return a.address != b.address ? a.address < b.address : a.name < b.name; });
  return list;
}

}  // namespace irga5::assemble
