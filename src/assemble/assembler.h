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
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "io/growing_array.h"
#include "io/zeroed_array.h"

namespace irga5::assemble {

struct TargetForms;
struct Code;
struct Folded;
class Encoder;

struct Diagnostic {
  std::size_t line = 0, column = 0;  // from 1; column in characters
  std::string message;               // UTF-8; names from the source shown safely
};

// The digits of a program as they are made: a buffer from a memory
// resource that grows by doubling, so that the groups of an instruction go
// in with one copy of eight bytes.
class DigitBuffer {
 public:
  explicit DigitBuffer(std::pmr::memory_resource* memory) : memory_(memory) {}
  ~DigitBuffer() {
    if (data_ != nullptr) memory_->deallocate(data_, capacity_, 1);
  }
  DigitBuffer(DigitBuffer&& other) noexcept
      : memory_(other.memory_), data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  DigitBuffer& operator=(DigitBuffer&&) = delete;

  void reserve(std::size_t digits) {
    if (digits + 8 > capacity_) grow(digits + 8);
  }
  // Appends the code group of four digits at `p`.
  void put_group(const char* p) {
    if (capacity_ - size_ < 8) [[unlikely]]
      grow(2 * capacity_);
    std::memcpy(data_ + size_, p, 4);
    size_ += 4;
  }
  // Appends the first `n` (at most 8) of the eight bytes at `p`.
  void put(const char* p, std::size_t n) {
    if (capacity_ - size_ < 8) [[unlikely]]
      grow(2 * capacity_);
    std::memcpy(data_ + size_, p, 8);
    size_ += n;
  }
  void append(std::string_view s) {
    reserve(size_ + s.size());
    std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  char* data() { return data_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow(std::size_t capacity) {
    capacity = std::max<std::size_t>(capacity, 64);
    char* more = static_cast<char*>(memory_->allocate(capacity, 1));
    if (data_ != nullptr) {
      std::memcpy(more, data_, size_);
      memory_->deallocate(data_, capacity_, 1);
    }
    data_ = more;
    capacity_ = capacity;
  }

  std::pmr::memory_resource* memory_;
  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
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
  // Takes every line of `text` that ends in "\n", in order: the same as
  // line() for each, only faster. Returns the bytes taken, up to the last
  // "\n".
  std::size_t take_lines(std::string_view text);
  // The source has ended: fills in the branches to labels.
  void finish();

  const std::vector<Diagnostic>& errors() const { return errors_; }
  // True when more errors were found than kept.
  bool errors_left_out() const { return left_out_; }

  // The digit string of the program: every group joined, the last one
  // perhaps of one to three digits.
  std::string_view digits() const { return digits_.view(); }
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
    std::size_t line = 0;     // of its definition; 0: used, not yet defined
    std::size_t name_at = 0;  // in names_
    std::uint32_t name_size = 0;
    std::uint32_t waiting = 0;  // the first branch waiting for its definition in fixups_, + 1; 0: none
  };
  // A branch to a label not defined yet, filled in when it is. The
  // branches waiting for one label are a chain through `next`, and so
  // are the free places, which the next branches take: the array holds
  // only what waits at one time, not every branch forward.
  struct Fixup {
    std::size_t at = 0;                  // where its groups go in digits_
    const TargetForms* forms = nullptr;  // of the text before the target
    std::int64_t address = 0;            // of the instruction
    std::uint32_t line = 0, column = 0;
    std::uint32_t next = 0;  // + 1; 0: the end of the chain
  };
  // A line as it is read, before anything is done with it (parse()).
  struct Parsed;
  // Reads the line `text` into `l`, changing nothing else.
  void parse(std::string_view text, Parsed& l) const;
  // Reads the line that begins at `p` into `l` and returns where the next
  // one begins; null when the text up to `end` is too short for the quick
  // reading (the line then goes to parse()).
  const char* scan(const char* p, const char* end, Parsed& l) const;
  // Begins to fetch what taking the statement read into `l` looks up, and
  // makes its key; the bytes up to `readable` may be read.
  void look_ahead(Parsed& l, const char* readable) const;
  // Begins to fetch from memory where the label `name` is looked for.
  void prefetch_label(std::string_view name) const;
  // Takes the line read into `l`: its label and its statement.
  void take(const Parsed& l);
  // The statement that begins at `p` (not a blank) and runs to a ';' or to
  // `end`; `looked_up` when its text as it stands was looked up as a whole
  // instruction and as DB.
  void statement(const char* p, const char* end, bool looked_up);
  // The folded statement `c` when it is "DB" with whole groups alone;
  // false, with nothing done, for any other.
  bool quick_db(std::string_view c);
  // A statement that takes the long way: a directive, or an instruction
  // with what its text has beyond ASCII, or one too long for the one pass.
  void long_statement(std::string_view s, std::size_t column);
  // The branch of the statement `c`, canonical or as the encoder keeps the
  // text before its target (raw text `s` at byte `at` of the line, ASCII up
  // to its end), to a label or to a number the instruction reaches; a key's
  // width of bytes may be read from `c` on when `padded`. False,
  // with nothing done, for anything else: the long way then tells why.
  bool branch(std::string_view c, std::string_view s, std::size_t at, bool padded);
  // The branch with the forms `forms` to the label `name`, its name at
  // `column` of the line.
  void to_label(const TargetForms* forms, std::string_view name, std::size_t column);
  void instruction(std::string_view s, std::size_t column);
  void org(std::string_view arg, std::size_t column);
  void db(std::string_view args, std::size_t column);
  void emit(std::string_view groups, std::size_t bytes);
  void emit(const Code& code);
  void diagnose(std::string_view s, std::string_view canon, std::size_t column, bool with_target);
  void error(std::size_t column, std::string message);
  void error_at(std::size_t line, std::size_t column, std::string message);
  // The label named `name` at byte `at` of the line is defined here.
  void define(std::string_view name, std::size_t at);
  // The index in labels_ of the label `name`, made when new.
  std::uint32_t label_id(std::string_view name);
  // The slot a label is looked for from: by the high half of its name's
  // hash, which its slot keeps.
  std::size_t label_place(std::uint64_t hi) const;
  std::string_view name_of(const Label& l) const { return {names_.data() + l.name_at, l.name_size}; }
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
  DigitBuffer digits_;
  // A last group of one to three digits: where it was written.
  bool short_group_ = false;
  std::size_t short_line_ = 0, short_column_ = 0;
  // The labels, their names one after another in names_, found through
  // an open-addressing table of 2^label_bits_ slots: a slot holds the high
  // half of the name's hash and the label's index + 1 (0: a free slot).
  io::GrowingArray<Label> labels_;
  std::string names_;
  io::ZeroedArray<std::uint64_t> label_slots_;
  unsigned label_bits_ = 0;
  std::size_t first_label_slots_ = 1024;  // the table's size when the first label comes
  io::GrowingArray<Fixup> fixups_;
  std::uint32_t free_fixup_ = 0;  // the first free place in fixups_, + 1; 0: none
  std::vector<Diagnostic> errors_;
  bool left_out_ = false;
  std::string canon_;  // reused
};

}  // namespace irga5::assemble
