#pragma once
// The decoder: from the fetch window of one instruction to the row of its
// mnemonic, or to no line. The dispatch looks at the first byte alone and
// says how long the instruction is and where its row comes from; the row
// is then found with the second byte. Nothing here knows of lines, files or
// counters.

#include <cstdint>
#include <string_view>

#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/row.h"

namespace irga5::disasm {

// Where the row of an instruction comes from, as the first byte decides.
enum class Pick : std::uint8_t {
  none,         // no group claims the first byte: no line, and the next byte goes with it
  unsupported,  // a code of a group that has no instruction
  row,          // the first byte's own row
  whole_row,    // the first byte's own row, which takes both tetrads of the second byte
  prefix0412,   // the second byte: a register-indirect special, the fixed table or no line
  prefix0413,   // the high tetrad of the second byte
  bit_test,     // BBIC or BBIS by the high tetrad of the second byte
};  // the last three in this order: the decode loop keeps their rows by second byte

struct FirstByte {
  bool single_byte = false;
  Pick pick = Pick::none;
  const Row* row = nullptr;  // for Pick::row and Pick::whole_row
};

// The dispatch of the decode loop on the tetrads B1 and A1 of the first
// byte. The rows are the machine's, tried in its order, on texts.
FirstByte dispatch(std::string_view B1, std::string_view A1);

// High tetrads "00", "01", "02", "03", "05", "06", "07", "08", "12".
bool is_single_byte(std::string_view B1);

// The row of the instruction whose first byte the dispatch found to be
// `first` and whose second byte has the tetrads B2 and A2 (as they stand:
// short or empty at the end of the digit string); null when it gets no
// line. This is the one place that decides on "Unsupported command". The
// decode loop keeps what it finds per code group (code_cache.h).
const Row* row_of(const FirstByte& first, std::string_view B2, std::string_view A2);

// The mnemonic text of the instruction in `f`; false when it gets no line.
bool mnemonic_of(const Fetch& f, Mnemonic& out);

}  // namespace irga5::disasm
