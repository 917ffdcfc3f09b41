// The instruction reference in docs/ is what its writer makes of the
// program's tables now: a row of a table changed without the page fails here.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace irga5::testing
