// The instruction reference in docs/ is what its writer makes of the
// program's tables now: a row of a table changed without the page fails here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "assemble/encoder.h"
#include "run_harness.h"

namespace irga5::testing {
namespace {

TEST(Reference, InstructionPageMatchesTheTables) {
  std::string made;
  FILE* p = popen(IRGA5_INSTRUCTIONS_BINARY, "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) made.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(read_file(IRGA5_SOURCE_DIR "/docs/instructions.md"), made)
      << "run build/debug/tests/irga5_instructions > docs/instructions.md and review the change";
}

// A text that several codes give is marked on the page with the code the
// assembler writes for it, and the assembler writes that code: the row as
// the page has it, and one text of the row assembled at an address.
TEST(Reference, MarksAreWhatTheAssemblerWrites) {
  struct Case {
    const char* row;   // the start of the row, up to its mnemonic
    const char* mark;  // the rest of it
    const char* text;  // a text of the row
    std::int64_t at;   // assembled at this address
    const char* code;
  } const cases[] = {
      {"| 0400 | hh ll | `ADD X,C`", " → irga5asm: 0400 0000 |", "ADD X,C", 0, "04000000"},
      {"| 0410 | hh ll | `GR hhll`", " → irga5asm: 0409 hh ll |", "GR 1203", 0, "04091203"},
      {"| 0412 | 1411 | `SETPER`", " → irga5asm: 0412 1408 |", "SETPER", 0, "04121408"},
      {"| 0412 | остальные 55 | `Unsupported command`", " → irga5asm: 0412 0412 |", "Unsupported command", 0,
       "04120412"},
      {"| 0910 | hh ll | `COM @Rll`", " → irga5asm: 0910 00 ll |", "COM @R05", 0, "09100005"},
      {"| 1113 | hh ll | `MOV Sll, Shh`", " → irga5asm: 1112 ll hh |", "MOV S02, S01", 0, "11120201"},
      {"| 1402 | hh ll | `BR r`", " → irga5asm: 1402 hh ll; вместо 1402 0000 — 1403 0000 |", "BR 99", 100,
       "14020002"},
      {"| 1403 | hh ll | `BR f`", " → irga5asm: 1403 hh ll |", "BR 101", 100, "14030000"},
      // Texts of one code each: no mark.
      {"| 0407 | hh ll | `JMM hhll`", " |", "JMM 1203", 0, "04071203"},
      {"| 0600 | — | `ADD X,Y`", " |", "ADD X,Y", 0, "0600"},
  };
  const std::string page = "\n" + read_file(IRGA5_SOURCE_DIR "/docs/instructions.md");
  for (const Case& c : cases) {
    const std::size_t at = page.find("\n" + std::string(c.row));
    ASSERT_NE(at, std::string::npos) << c.row;
    EXPECT_EQ(page.substr(at + 1, page.find('\n', at + 1) - at - 1), std::string(c.row) + c.mark);
    EXPECT_EQ(std::string(assemble::Encoder::get().encode(c.text, c.at).groups()), c.code) << c.text;
  }
}

}  // namespace
}  // namespace irga5::testing
