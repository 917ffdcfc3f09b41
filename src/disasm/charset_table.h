#pragma once
// The machine's text code: the character of every byte value 32 to 127.
// Rows "02" to "05" are ASCII but for the blank, the double quote, the
// dollar, the backslash and the circumflex, which the machine does not print
// (".") and the apostrophe, which it prints as a grave accent. Rows "06" and
// "07" are the Cyrillic capitals of KOI-7 N2; 127 is not printed.
#include <array>
#include <string_view>

#include "disasm/row.h"

namespace irga5::disasm {
namespace tables {
using namespace cells;

inline constexpr std::array<Texts<16>, 6> tabsimvol = {{
    // "00" "01"  "02"  "03"  "04"  "05"  "06"  "07"  "08"  "09"  "10"  "11"  "12"  "13"  "14"  "15"
    {{".", "!", ".", "#", ".", "%", "&", "`", "(", ")", "*", "+", ",", "-", ".", "/"}},   // 02
    {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?"}},   // 03
    {{"@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"}},   // 04
    {{"P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", ".", "]", ".", "_"}},   // 05
    {{"Ю", "А", "Б", "Ц", "Д", "Е", "Ф", "Г", "Х", "И", "Й", "К", "Л", "М", "Н", "О"}},   // 06
    {{"П", "Я", "Р", "С", "Т", "У", "Ж", "В", "Ь", "Ы", "З", "Ш", "Э", "Щ", "Ч", "."}},   // 07
}};

}  // namespace tables

using tables::tabsimvol;

}  // namespace irga5::disasm
