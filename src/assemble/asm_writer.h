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

#include <array>
#include <cstdint>
#include <map>
#include <memory_resource>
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
  // targets that are listed instructions get labels); may be empty. They
  // are read as the lines go, so they must outlive the writer.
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

  // The labels the branches make are taken from the branches' list a
  // window of the program at a time, into a ring of one bit for each byte
  // (program offsets, origin not included): a label at every target that
  // is a listed instruction. No sorted copy of the targets is made.
  static constexpr std::size_t kRingWords = 128;  // 8192 bytes of the program
  // Makes the bits of the offsets up to `offset` whole: every branch that
  // may reach one of them is in.
  void take_labels(std::uint64_t offset);
  bool has_label(std::uint64_t offset) const { return (ring_[offset / 64 % kRingWords] >> (offset % 64) & 1) != 0; }
  // The first offset from `offset` on with a label bit, or whole_ when
  // none before it has one.
  std::uint64_t next_label(std::uint64_t offset) const;
  // True when the address `to` (origin included), the target of the
  // branch the walk is at, has a label. The branch itself is in the ring
  // by then, and whether a target is a listed instruction does not depend
  // on the branch: its bit is set exactly when the branch's is.
  bool is_label(std::int64_t to) const;
  std::int64_t origin() const { return static_cast<std::int64_t>(opts_.origin); }

  AsmOptions opts_;
  const Encoder& encoder_;
  checksum::Checksum sum_;
  disasm::Counters counters_;
  disasm::HeldWindow held_;
  const std::pmr::vector<disasm::Branch>& branches_;
  std::size_t taken_ = 0;     // branches before this one are in the ring
  std::uint64_t whole_ = 0;   // the label bits of the offsets below this are whole
  std::uint64_t clear_ = 0;   // the ring's words for the offsets below this are cleared for them
  std::array<std::uint64_t, kRingWords> ring_ = {};
  // The next address the walk looks for a label at.
  std::int64_t label_at_;
  // The next address the user named (origin included), and whether there
  // are none: a generated name is then "L" and the address.
  SymbolNames::const_iterator next_name_;
  bool generated_only_ = true;
  // A generated name that would meet one of these gets a "_" more.
  std::unordered_set<std::string> user_names_;
  // One bit for each first and second byte (256 * first + second) whose
  // text the assembler writes back and that has no minus sign: its line is
  // the text as the listing writes it.
  std::array<std::uint64_t, 256 * 256 / 64> as_text_ = {};
  SingleByte single_[256];
  // The address of the next step, as its comment shows it.
  disasm::AddressColumn address_;
};

}  // namespace irga5::assemble
