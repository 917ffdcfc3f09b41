#pragma once
// The streaming lister: the decode loop fed with the digit string in pieces
// of any size, as it is read. It keeps the read position, the counters and
// the few digits of an instruction whose fetch window is not complete yet.

#include <cstddef>
#include <string>
#include <string_view>

#include "disasm/decode_loop.h"
#include "disasm/held_window.h"

namespace irga5::disasm {

class Lister {
 public:
  // Takes the next digits of the digit string and appends (UTF-8) the
  // listing lines of every instruction whose eight-digit fetch window is now
  // complete.
  void push(std::string_view digits, std::string& out);
  // The digit string has ended: decodes what is left.
  void finish(std::string& out);

 private:
  Counters counters_;
  HeldWindow held_;
};

}  // namespace irga5::disasm
