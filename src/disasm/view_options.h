#pragma once
// What the reading views add to a listing, as the command line asks for
// them.

#include <cstdint>

namespace irga5::disasm {

struct ViewOptions {
  bool jumps = false;        // the margin of arrows
  bool ascii = false;        // arrows of ASCII characters instead of box drawing
  bool xref = false;         // the cross-reference after the checksum lines
  bool color = false;        // terminal colours
  std::uint64_t origin = 0;  // bazovyjadres

  // True when the branches must be collected first.
  bool checks() const { return jumps || xref; }
};

}  // namespace irga5::disasm
