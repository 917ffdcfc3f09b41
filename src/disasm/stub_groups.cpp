// Placeholder until the instruction tables land: every group writes its line
// with an empty mnemonic.
#include "disasm/groups.h"
namespace irga5::disasm {
bool is_single_byte(std::string_view B1) {
  return one_of(B1, {"00", "01", "02", "03", "05", "06", "07", "08", "12"});
}
void decode_single_byte(const Fetch&, std::string&) {}
bool decode_prefix0400(const Fetch&, std::string&) { return true; }
bool decode_prefix0412(const Fetch&, std::string&) { return true; }
bool decode_prefix0413(const Fetch&, std::string&) { return true; }
bool decode_prefix041415(const Fetch&, std::string&) { return true; }
bool decode_group0911(const Fetch&, std::string&) { return true; }
bool decode_group1315(const Fetch&, std::string&) { return true; }
}  // namespace irga5::disasm
