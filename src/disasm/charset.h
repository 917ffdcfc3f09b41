#pragma once
// The character column: which character of the machine's text code a byte
// stands for. Text stored in a program can so be read in the listing.

#include <string_view>

namespace irga5::disasm {

// True when the high tetrad is one of "02" to "07": only such bytes show a
// character.
bool shows_character(std::string_view high_tetrad);

// The character (UTF-8) of a code group whose high tetrad is "02" to "07"
// and whose low tetrad is "00" to "15", or "." for every other text, a
// code group cut short included. The column of a line shows this for each
// of its bytes (on a single-byte line "." for the second).
std::string_view simvol(std::string_view code_group);

}  // namespace irga5::disasm
