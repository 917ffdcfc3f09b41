#pragma once
// What the reading views add to a listing, as the command line asks for
// them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace irga5::disasm {

// Names the user gave to addresses (a symbol file), by address; an address
// may have several, of which the first stands for it.
using SymbolNames = std::map<std::int64_t, std::vector<std::string>>;

struct ViewOptions {
  bool jumps = false;        // the margin of arrows
  bool ascii = false;        // arrows of ASCII characters instead of box drawing
  bool xref = false;         // the cross-reference after the checksum lines
  bool color = false;        // terminal colours
  std::uint64_t origin = 0;  // bazovyjadres
  const SymbolNames* names = nullptr;  // shown beside the targets they name

  // True when the branches must be collected first.
  bool checks() const { return jumps || xref; }
};

}  // namespace irga5::disasm
