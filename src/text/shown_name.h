#pragma once
// How a name from outside (a file name, an argument, an environment value)
// is shown to a person: the characters a terminal shows as themselves stay
// as they are, every other one is written as an escape that a shell could
// read back. The directory line and every message use this one rule, so a
// name looks the same wherever it appears, and no escape sequence or line
// end in a name ever reaches the terminal or breaks a line.

#include <string>
#include <string_view>

#include "text/codec.h"

namespace irga5::text {

// Appends (UTF-8) the name `name`, decoded into code points (an undecodable
// byte b arrives as 0xDC00 + b): a backslash and the character `quote` (0
// for none) with a backslash before them; tab, newline and carriage return
// as \t \n \r; other controls and 0x7F as \xNN; characters beyond ASCII that
// are not printable (controls, format characters, surrogates, private-use
// and unassigned code points, separators and spaces other than the plain
// space) as \xNN, \uNNNN or \UNNNNNNNN, the shortest that holds the code;
// everything else, Cyrillic letters included, as it is.
void append_escaped(std::string& out, std::u32string_view name, char32_t quote = 0);

// The UTF-8 text that shows the name `bytes` (in the locale's encoding `codec`)
// in a message or in the listing's header, with no quotes around it. An
// empty name shows as '' so that it is seen at all.
std::string shown_name(std::string_view bytes, const Codec& codec);

}  // namespace irga5::text
