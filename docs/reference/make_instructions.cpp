// Writes the instruction reference (docs/instructions.md) from the code
// table of the decoder and the rows of the instruction tables: every
// mnemonic with the code groups that give it, in the order of the groups.
// A test compares the page in the source tree with what this writes, so the
// page cannot drift from the program.
//
//   irga5_instructions > docs/instructions.md

#include <cstdio>
#include <string>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/tables.h"

namespace {

using namespace irga5::disasm;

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

void row(const std::string& first, const std::string& second, const std::string& mnemonic) {
  std::printf("| %s | %s | %s |\n", first.c_str(), second.c_str(), mnemonic.c_str());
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
      if (const CodeEntry& e = entry(high, low); e.single_byte) row(tetrad(high) + tetrad(low), "—", cell(text(*e.row)));
}

// The two-byte instructions of first bytes `from` to `to` (high tetrad,
// low tetrad), in the order of the code groups.
void two_bytes(unsigned high_from, unsigned high_to) {
  for (unsigned high = high_from; high <= high_to; ++high) {
    for (unsigned low = 0; low <= 15; ++low) {
      const CodeEntry& e = entry(high, low);
      const std::string first = tetrad(high) + tetrad(low);
      switch (e.kind) {
        case Kind::own_row:
        case Kind::whole_row:
          row(first, "hh ll", cell(text(*e.row)));
          break;
        case Kind::by_0412:
          for (unsigned b2 = 0; b2 <= 15; ++b2) {
            if (!indirect0412[b2].empty()) {
              row(first, tetrad(b2) + " ll", cell(text(indirect0412[b2], tetrad(b2))));
              continue;
            }
            for (unsigned a2 = 0; a2 <= 15; ++a2) {
              const Row& r = mnemocoddualbyte[b2][a2];
              if (!r.empty() && r.before.view() != kUnsupported) row(first, tetrad(b2) + tetrad(a2), cell(text(r)));
            }
          }
          break;
        case Kind::by_0413:
          for (unsigned b2 = 0; b2 <= 15; ++b2)
            row(first, tetrad(b2) + " ll", cell(text(mnemocoddualbyte0413[b2], tetrad(b2))));
          break;
        case Kind::bit_test:
          row(first, "hh ll, hh от 00 до 07", cell(text(bit_test1415[0])));
          row(first, "hh ll, hh от 08", cell(text(bit_test1415[1])));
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
      "которых строки нет»).\n");
  single_bytes();
  heading("Группа 04", "Двухбайтовые команды с первым байтом 0400–0415; у 0412 и 0413 команду выбирает второй байт.");
  two_bytes(4, 4);
  heading("Группы 09–11", "Регистровые команды: операнды — тетрады второго байта.");
  two_bytes(9, 11);
  heading("Группы 13–15", "Загрузка регистров S, ввод-вывод, переходы и проверка бита (1415).");
  two_bytes(13, 15);
  return 0;
}
