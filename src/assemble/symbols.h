#pragma once
// The symbol file: the labels of a program, one "ADDRESS NAME" a line, in
// address order, as irga5asm --symbols writes it and irga5dis --symbols
// reads it. Blank lines and lines beginning with ";" are comments.

#include <cstddef>
#include <string>
#include <string_view>

#include "assemble/asm_writer.h"

namespace irga5::assemble {

// Appends the line of one label.
void put_symbol(std::string& out, std::int64_t address, std::string_view name);

// What is wrong with a symbol file, and on which line (from 1).
struct SymbolError {
  std::size_t line = 0;
  std::string message;  // UTF-8
  explicit operator bool() const { return line != 0; }
};

// Reads the text of a symbol file into `names`.
SymbolError read_symbols(std::string_view text, SymbolNames& names);

}  // namespace irga5::assemble
