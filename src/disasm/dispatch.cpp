/*
 * Sorts a first byte into its instruction group by comparing tetrad texts, then hands a two-byte
 * instruction to that group's decoder.
 */
#include "disasm/dispatch.h"

#include "disasm/groups.h"

namespace irga5::disasm {

Group dispatch(std::string_view B1, std::string_view A1) {
  if (is_single_byte(B1)) return Group::single_byte;  // row 1
  if (B1 == "04" && is_tetrad(A1)) {
    // Text order equals numeric order here because is_tetrad() has limited A1 to "00" to "15". A
    // first byte such as "0416" fails that test, matches no later row and ends as none.
    if (A1 <= "11") return Group::prefix0400;  // row 2: 0400-0411
    if (A1 == "12") return Group::prefix0412;  // row 3
    if (A1 == "13") return Group::prefix0413;  // row 4
    return Group::prefix041415;                // row 5: 0414, 0415
  }
  if (one_of(B1, {"09", "10", "11"}) && is_tetrad(A1)) return Group::group0911;  // row 6
  // A1 is not checked here: "1316" still joins the group, and decode_group1315 gives it the
  // unsupported text rather than no line.
  if (one_of(B1, {"13", "14", "15"})) return Group::group1315;                    // row 7
  return Group::none;                                                            // row 8
}

bool decode_two_byte(Group g, const Fetch& f, Mnemonic& out) {
  switch (g) {
    case Group::prefix0400: return decode_prefix0400(f, out);
    case Group::prefix0412: return decode_prefix0412(f, out);
    case Group::prefix0413: return decode_prefix0413(f, out);
    case Group::prefix041415: return decode_prefix041415(f, out);
    case Group::group0911: return decode_group0911(f, out);
    case Group::group1315: return decode_group1315(f, out);
    case Group::single_byte:
    case Group::none: break;
  }
  return false;
}

std::string_view simvol(std::string_view code_group, std::string_view high_tetrad) {
  return shows_character(high_tetrad) ? tabsimvol_char(code_group) : std::string_view(".");
}

}  // namespace irga5::disasm
