#pragma once
// The assembler: an assembler source, a line at a time, into the code
// groups of the program. One statement a line: a label ("NAME:"), an
// instruction as the listing writes it (encoder.h), "ORG N" before the
// first byte, or "DB g, g, ..." with code groups as they stand; ";" begins
// a comment. Labels may be used before they are defined: a branch to a
// label is filled in at the end.
//
// Every error of the source is kept with its line and column, up to
// kMaxErrors; the program is good only when there is none.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace irga5::assemble {

struct TargetForms;
class Encoder;

struct Diagnostic {
  std::size_t line = 0, column = 0;  // from 1; column in characters
  std::string message;               // UTF-8; names from the source shown safely
};

struct Symbol {
  std::int64_t address = 0;
  std::string name;
};

class Assembler {
 public:
  static constexpr std::size_t kMaxErrors = 50;
  // The highest address ORG may give: the same as irga5dis --origin.
  static constexpr std::uint64_t kOriginLimit = std::uint64_t{1} << 62;

  // The program's digits are kept in memory from `memory`.
  explicit Assembler(std::pmr::memory_resource* memory = std::pmr::get_default_resource());

  // The source is about `bytes` long: room for its program is taken at
  // once, not grown piece by piece.
  void expect(std::uint64_t bytes);
  // Takes the next line of the source (UTF-8, without its line end).
  void line(std::string_view text);
  // The source has ended: fills in the branches to labels.
  void finish();

  const std::vector<Diagnostic>& errors() const { return errors_; }
  // True when more errors were found than kept.
  bool errors_left_out() const { return left_out_; }

  // The digit string of the program: every group joined, the last one
  // perhaps of one to three digits.
  std::string_view digits() const { return digits_; }
  // Appends the program in the simulator's text format, a group of four
  // digits a line, a last group of fewer digits on the line before it:
  // the groups from the digit `at` on, until `out` holds `room` bytes or
  // more. Moves `at` on; the program is all out when it reaches the end
  // of digits().
  void put_program(std::string& out, std::size_t& at, std::size_t room) const;
  void put_program(std::string& out) const {
    std::size_t at = 0;
    put_program(out, at, static_cast<std::size_t>(-1));
  }
  // The labels, by address (then name).
  std::vector<Symbol> symbols() const;

 private:
  struct Label {
    std::int64_t address = 0;
    std::size_t line = 0;  // of its definition; 0: used, not yet defined
    std::string name;
  };
  // A branch to a label defined further on, filled in at the end.
  struct Fixup {
    std::size_t at;                 // where its groups go in digits_
    const TargetForms* forms;       // of the text before the target
    std::uint32_t label;            // in labels_
    std::uint32_t line, column;
    std::int64_t address;           // of the instruction
  };

  // The line of an instruction that stands alone (no label, nothing
  // beyond ASCII) and has no branch target: its canonical text made in one
  // pass and looked up once. False for every other line, which then takes
  // the long way; what both ways make of a line is the same.
  bool quick(std::string_view text);
  // The canonical text and hash of a line for quick(); size 0 when the
  // line has to take the long way.
  struct Prepared {
    char canon[23];
    std::size_t size = 0;
    std::uint32_t hash = 0;
  };
  void prepare(std::string_view text, Prepared& p) const;
  void statement(std::string_view s, std::size_t column);
  void instruction(std::string_view s, std::size_t column);
  void org(std::string_view arg, std::size_t column);
  void db(std::string_view args, std::size_t column);
  void emit(std::string_view groups, std::size_t bytes);
  void diagnose(std::string_view s, std::string_view canon, std::size_t column, bool with_target);
  void error(std::size_t column, std::string message);
  void error_at(std::size_t line, std::size_t column, std::string message);
  // The index in labels_ of the label `name`, made when new.
  std::uint32_t label_id(std::string_view name);
  // The code groups of a branch to the label `l`, written at `at`; an
  // error when its target is out of reach.
  void put_branch(std::size_t at, const TargetForms* forms, const Label& l, std::int64_t address, std::size_t line,
                  std::size_t column);
  std::size_t column_of(std::size_t byte) const;

  const Encoder& enc_;
  std::string_view text_;  // the current line
  std::size_t line_ = 0;
  std::int64_t address_ = 0;  // of the next byte
  bool org_given_ = false;
  std::size_t org_line_ = 0;
  std::pmr::string digits_;
  // A last group of one to three digits: where it was written.
  bool short_group_ = false;
  std::size_t short_line_ = 0, short_column_ = 0;
  // Names found by a string_view, without a string made for each.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> label_ids_;
  std::vector<Label> labels_;
  std::vector<Fixup> fixups_;
  std::vector<Diagnostic> errors_;
  bool left_out_ = false;
  std::string canon_;  // reused
};

}  // namespace irga5::assemble
