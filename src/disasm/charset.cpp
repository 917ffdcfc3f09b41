// Placeholder until the character table lands.
#include "disasm/groups.h"
namespace irga5::disasm {
std::string_view tabsimvol_char(std::string_view) { return "."; }
bool shows_character(std::string_view t) { return one_of(t, {"02", "03", "04", "05", "06", "07"}); }
}  // namespace irga5::disasm
