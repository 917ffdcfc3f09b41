#pragma once
// The program written back as an assembler source (irga5dis --asm) that
// the assembler turns into exactly its digit string: a line a step of the
// walk, a label at every branch target that is a listed instruction, the
// checksum lines as comments.
//
// A step is written as its mnemonic text where the assembler, given that
// text at that address, writes the step's own code groups (Encoder::
// writes_back); every other step as "DB" with its groups, its text in the
// comment: a text in an encoding other than the one the assembler picks,
// "Unsupported command", a "0412" second byte without a line, a first byte
// no group claims, an instruction cut short at the end, a tetrad above 15.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checksum/checksum.h"
#include "disasm/address_column.h"
#include "disasm/branches.h"
#include "disasm/decode_loop.h"
#include "disasm/held_window.h"
#include "disasm/view_options.h"

namespace irga5::assemble {

class Encoder;

using disasm::SymbolNames;

struct AsmOptions {
  std::uint64_t origin = 0;
  bool origin_given = false;  // write ORG
  const SymbolNames* names = nullptr;
};

class AsmWriter {
 public:
  // `branches`: from a BranchCollector over the same digit string (its
  // targets that are listed instructions get labels); may be empty.
  AsmWriter(const AsmOptions& opts, const disasm::Branches& branches);

  // Appends the ORG line, when there is one: after the header.
  void start(std::string& out);
  // Takes the next digits of the digit string and appends the lines they
  // complete.
  void push(std::string_view digits, std::string& out);
  // Appends the last lines and the checksum lines as comments.
  void finish(std::string& out);

 private:
  struct Step;
  // The line of a single-byte step up to its address, copied whole; size
  // 0 for a code whose line is made the long way.
  struct SingleByte {
    char text[48] = {};
    std::uint8_t size = 0;
  };
  void make_single_bytes();
  std::size_t walk(std::string_view window, bool at_end, std::string& out);
  // The name a branch to the label at `at` (origin included) uses.
  std::string name_at(std::int64_t at) const;

  AsmOptions opts_;
  const Encoder& encoder_;
  checksum::Checksum sum_;
  disasm::Counters counters_;
  disasm::HeldWindow held_;
  // The branch targets that are listed instructions: branches name them.
  std::vector<std::int64_t> targets_;
  // The addresses that get labels (those and the user's), in order, and
  // the next one to come.
  std::vector<std::int64_t> labels_;
  std::size_t next_label_ = 0;
  // A generated name that would meet one of these gets a "_" more.
  std::unordered_set<std::string> user_names_;
  SingleByte single_[256];
  // The address of the next step, as its comment shows it.
  disasm::AddressColumn address_;
};

}  // namespace irga5::assemble
