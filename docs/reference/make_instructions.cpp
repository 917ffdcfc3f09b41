// Writes the instruction reference (docs/instructions.md) from the code
// table of the decoder and the rows of the instruction tables: every
// mnemonic with the code groups that give it, in the order of the groups.
// Where a text comes from more than one code, its rows are marked with the
// code the assembler writes for it, asked of the assembler's own encoder.
// A test compares the page in the source tree with what this writes, so the
// page cannot drift from the program.
//
//   irga5_instructions > docs/instructions.md

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assemble/encoder.h"
#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"
#include "disasm/tables.h"

namespace {

using namespace irga5::disasm;
using irga5::assemble::Code;
using irga5::assemble::Encoder;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "irga5_instructions: %s\n", why.c_str());
  std::exit(1);
}

std::string tetrad(unsigned v) { return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// A field of a row in the notation of the page.
std::string field(Field f, std::string_view hh) {
  switch (f) {
    case Field::none: return "";
    case Field::B2: return std::string(hh);
    case Field::A2: return "ll";
    case Field::bit: return "b";
    case Field::short_to: return "s";
    case Field::forward: return "f";
    case Field::backward: return "r";
    case Field::skip: return "k";
  }
  return "";
}

// The text of a row with its fields named; `hh` stands for the high tetrad
// of the second byte when the row copies it ("hh", or its digits where the
// second byte's high tetrad is fixed).
std::string text(const Row& row, std::string_view hh = "hh") {
  std::string t(row.before.view());
  t += field(row.first, hh);
  t += row.between.view();
  t += field(row.second, hh);
  t += row.after.view();
  t += field(row.last, hh);
  return t;
}

// A table cell: the text in code quotes, its blanks kept visible.
std::string cell(const std::string& s) { return "`" + s + "`"; }

// One code: the first byte and the second (16 * high tetrad + low tetrad),
// or the first byte alone.
struct Encoding {
  unsigned first = 0, second = 0;
  bool single = false;
};

// The code group of a byte.
std::string group(unsigned byte) { return tetrad(byte / 16) + tetrad(byte % 16); }
std::string digits_of(const Encoding& e) { return group(e.first) + (e.single ? "" : group(e.second)); }

// What the assembler writes for the text of `e`: the line of `e` at address
// 0 assembled at address 0. It agrees with what the encoder says it writes
// back, or the page is not made.
Code chosen(const Encoding& e) {
  const std::string digits = digits_of(e);
  const Fetch f = fetch_at(digits, 0, 0);
  const Decoded d = decode(f);
  if (d.row == nullptr) fail("no line for " + digits);
  Mnemonic m;
  m.end_at(put_text(m.data(), *d.row, Operands{f.B2, f.A2, 0}));
  const Encoder& encoder = Encoder::get();
  const Code code = encoder.encode(m.view(), 0);
  if (!code) fail("the assembler has no code for " + std::string(m.view()) + " (" + digits + ")");
  if ((code.groups() == digits) != encoder.writes_back(e.first, e.single ? 0 : e.second))
    fail("the assembler's code for " + digits + " and what it writes back disagree");
  return code;
}

// How many codes give the text each code is written for, over every code
// of the machine that has a line.
const std::map<std::string, int>& codes_of_text() {
  static const std::map<std::string, int> count = [] {
    std::map<std::string, int> n;
    for (unsigned first = 0; first < 256; ++first) {
      const bool single = code_table[100 * (first / 16) + first % 16].single_byte;
      for (unsigned second = 0; second < (single ? 1u : 256u); ++second) {
        const Encoding e{first, second, single};
        const std::string digits = digits_of(e);
        if (decode(fetch_at(digits, 0, 0)).row != nullptr) ++n[std::string(chosen(e).groups())];
      }
    }
    return n;
  }();
  return count;
}

// The codes of a row, each with the code the assembler writes for its text,
// as the page writes a code: the first group, then the second byte's
// tetrads as digits, or as "hh" and "ll" where they are the row's own
// (those of the code written for). Nothing when no such form fits them all.
std::optional<std::string> code_form(const std::vector<std::pair<Encoding, Code>>& codes) {
  if (codes.empty()) return std::nullopt;
  const std::string_view first = codes.front().second.first();
  for (const auto& [e, c] : codes)
    if (c.first() != first || c.bytes != codes.front().second.bytes) return std::nullopt;
  std::string form(first);
  if (codes.front().second.bytes == 1) return form;
  std::string tetrads[2];
  for (int k = 0; k < 2; ++k) {
    const auto at = [&](const Code& c) { return std::string(c.second().substr(2 * static_cast<unsigned>(k), 2)); };
    const std::string fixed = at(codes.front().second);
    bool same = true, hh = true, ll = true;
    for (const auto& [e, c] : codes) {
      same = same && at(c) == fixed;
      hh = hh && at(c) == tetrad(e.second / 16);
      ll = ll && at(c) == tetrad(e.second % 16);
    }
    if (same) tetrads[k] = fixed;
    else if (hh) tetrads[k] = "hh";
    else if (ll) tetrads[k] = "ll";
    else return std::nullopt;
  }
  const bool digits = tetrads[0] != "hh" && tetrads[0] != "ll" && tetrads[1] != "hh" && tetrads[1] != "ll";
  return form + " " + tetrads[0] + (digits ? "" : " ") + tetrads[1];
}

// The mark of a row whose texts other codes give too: " → irga5asm: " and
// the code the assembler writes for them; where the row's codes are their
// own choice but for a few, those few one by one. Empty for a row whose
// every text has one code.
std::string mark(const std::vector<Encoding>& row_codes) {
  std::vector<std::pair<Encoding, Code>> codes;
  bool shared = false;
  for (const Encoding& e : row_codes) {
    const Code c = chosen(e);
    shared = shared || codes_of_text().at(std::string(c.groups())) > 1;
    codes.emplace_back(e, c);
  }
  if (!shared) return "";
  if (const std::optional<std::string> form = code_form(codes)) return " → irga5asm: " + *form;
  std::vector<std::pair<Encoding, Code>> own, others;
  for (const auto& ec : codes) (ec.second.groups() == digits_of(ec.first) ? own : others).push_back(ec);
  const std::optional<std::string> form = code_form(own);
  if (!form || others.size() > 4) fail("no short mark for the row of " + digits_of(row_codes.front()));
  std::string m = " → irga5asm: " + *form;
  for (const auto& [e, c] : others) {
    const std::string d = digits_of(e);
    m += "; вместо " + d.substr(0, 4) + " " + d.substr(4) + " — " + std::string(c.first()) + " " +
         std::string(c.second());
  }
  return m;
}

// The codes of a two-byte row: first byte `first`, the second bytes whose
// high tetrad is from `hh_from` to `hh_to`, and whose low tetrad is `ll`,
// or any when `ll` is 16.
std::vector<Encoding> codes(unsigned first, unsigned hh_from, unsigned hh_to, unsigned ll = 16) {
  std::vector<Encoding> v;
  for (unsigned hh = hh_from; hh <= hh_to; ++hh)
    for (unsigned l = 0; l < 16; ++l)
      if (ll == 16 || l == ll) v.push_back({first, 16 * hh + l, false});
  return v;
}

void row(const std::string& first, const std::string& second, const std::string& mnemonic,
         const std::vector<Encoding>& row_codes) {
  std::printf("| %s | %s | %s%s |\n", first.c_str(), second.c_str(), mnemonic.c_str(), mark(row_codes).c_str());
}

void heading(const char* title, const char* about) {
  std::printf("\n## %s\n\n%s\n\n| первый байт | второй байт | мнемоника |\n|---|---|---|\n", title, about);
}

const CodeEntry& entry(unsigned high, unsigned low) { return code_table[100 * high + low]; }

void single_bytes() {
  heading("Однобайтовые команды",
          "Команда занимает один байт; старшие тетрады 00–03, 05–08 и 12.");
  for (unsigned high = 0; high <= 15; ++high)
    for (unsigned low = 0; low <= 15; ++low)
      if (const CodeEntry& e = entry(high, low); e.single_byte)
        row(tetrad(high) + tetrad(low), "—", cell(text(*e.row)), {{16 * high + low, 0, true}});
}

// The two-byte instructions of first bytes `from` to `to` (high tetrad,
// low tetrad), in the order of the code groups.
void two_bytes(unsigned high_from, unsigned high_to) {
  for (unsigned high = high_from; high <= high_to; ++high) {
    for (unsigned low = 0; low <= 15; ++low) {
      const CodeEntry& e = entry(high, low);
      const std::string first = tetrad(high) + tetrad(low);
      const unsigned byte = 16 * high + low;
      switch (e.kind) {
        case Kind::own_row:
        case Kind::whole_row:
          row(first, "hh ll", cell(text(*e.row)), codes(byte, 0, 15));
          break;
        case Kind::by_0412: {
          // The other second bytes, whose text is "Unsupported command",
          // get one row after the rest.
          std::vector<Encoding> unsupported;
          for (unsigned b2 = 0; b2 <= 15; ++b2) {
            if (!indirect0412[b2].empty()) {
              row(first, tetrad(b2) + " ll", cell(text(indirect0412[b2], tetrad(b2))), codes(byte, b2, b2));
              continue;
            }
            for (unsigned a2 = 0; a2 <= 15; ++a2) {
              const Row& r = mnemocoddualbyte[b2][a2];
              if (r.empty()) continue;
              if (r.before.view() == kUnsupported) {
                unsupported.push_back({byte, 16 * b2 + a2, false});
              } else {
                row(first, tetrad(b2) + tetrad(a2), cell(text(r)), codes(byte, b2, b2, a2));
              }
            }
          }
          if (!unsupported.empty())
            row(first, "остальные " + std::to_string(unsupported.size()), cell(std::string(kUnsupported)), unsupported);
          break;
        }
        case Kind::by_0413:
          for (unsigned b2 = 0; b2 <= 15; ++b2)
            row(first, tetrad(b2) + " ll", cell(text(mnemocoddualbyte0413[b2], tetrad(b2))), codes(byte, b2, b2));
          break;
        case Kind::bit_test:
          row(first, "hh ll, hh от 00 до 07", cell(text(bit_test1415[0])), codes(byte, 0, 7));
          row(first, "hh ll, hh от 08", cell(text(bit_test1415[1])), codes(byte, 8, 15));
          break;
        case Kind::no_line:
        case Kind::unsupported:
          break;
      }
    }
  }
}

}  // namespace

int main() {
  std::printf(
      "# Справочник команд Ирга-5\n"
      "\n"
      "Все мнемоники, которые пишет `irga5dis`, и кодовые группы, которые их\n"
      "дают, по группам команд в порядке кодов. Страница сделана программой\n"
      "`docs/reference/make_instructions.cpp` из тех же таблиц, по которым\n"
      "дизассемблирует `irga5dis`; тест сверяет её с ними. Как устроена строка\n"
      "листинга — в [disassembler.md](disassembler.md).\n"
      "\n"
      "Обозначения во втором байте и в операндах:\n"
      "\n"
      "- `hh` — старшая тетрада второго байта, `ll` — младшая; в мнемонике они\n"
      "  стоят цифра в цифру, как в коде (`R05`, `#0512`);\n"
      "- `b` — номер бита: hh − 8;\n"
      "- `s` — короткий переход: адрес команды + 1 + hh;\n"
      "- `f` — переход вперёд: адрес команды + 1 + (16 × hh + ll);\n"
      "- `r` — переход назад: адрес команды + 1 − (16 × hh + ll), может быть\n"
      "  отрицательным;\n"
      "- `k` — пропуск следующей команды: адрес команды + 4.\n"
      "\n"
      "Адреса и переходы — десятичные числа. Первые байты, которых в таблицах\n"
      "нет, и вторые байты после 0412 без своей строки описаны в\n"
      "[disassembler.md](disassembler.md) («Unsupported command», «Байты, для\n"
      "которых строки нет»).\n"
      "\n"
      "Один и тот же текст дают иногда несколько кодов (`ADD X,C` — 0400 с\n"
      "любым вторым байтом, `SETPER` — 0412 1408–1415). Ассемблер `irga5asm`\n"
      "пишет такой текст одним кодом: наименьшим, если прочесть обе кодовые\n"
      "группы как одно число, а `BR` — той формой, которая достаёт до цели,\n"
      "и переход на собственный второй байт — вперёд (1403 0000, а не\n"
      "1402 0000). Строки таких текстов отмечены: «→ irga5asm: КОД» после\n"
      "мнемоники — код, который пишет ассемблер; `hh` и `ll` в нём — тетрады\n"
      "второго байта этой строки. Отметки получены у кодировщика самого\n"
      "ассемблера. Команду с другим кодом `irga5dis --asm` записывает через\n"
      "`DB` (см. [assembler.md](assembler.md)).\n");
  single_bytes();
  heading("Группа 04", "Двухбайтовые команды с первым байтом 0400–0415; у 0412 и 0413 команду выбирает второй байт.");
  two_bytes(4, 4);
  heading("Группы 09–11", "Регистровые команды: операнды — тетрады второго байта.");
  two_bytes(9, 11);
  heading("Группы 13–15", "Загрузка регистров S, ввод-вывод, переходы и проверка бита (1415).");
  two_bytes(13, 15);
  return 0;
}
