// What the installed documentation uses is installed with it: the build
// tree of these tests is installed under a scratch prefix, and every sample
// program that an installed page names (`examples/NAME`) must be there,
// under the pages' own directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "run_harness.h"

namespace irga5::testing {
namespace {

TEST(InstalledDocs, SampleProgramsTheyNameAreInstalled) {
  const fs::path build = fs::path(IRGA5_BINARY).parent_path();
  Scratch s;
  const fs::path prefix = s.root() / "prefix";
  const std::string install = "cmake --install " + quote(build.string()) + " --prefix " + quote(prefix.string()) +
                              " >" + quote((s.root() / "install.log").string()) + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << read_file(s.root() / "install.log");

  const fs::path docdir = prefix / "share/doc/irga5dis";
  const std::regex named(R"(examples/([A-Za-z0-9_-]+\.txt))");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(docdir)) {
    if (e.path().extension() != ".md") continue;
    const std::string page = read_file(e.path());
    for (std::sregex_iterator m(page.begin(), page.end(), named), end; m != end; ++m) {
      names.insert((*m)[1]);
      EXPECT_TRUE(fs::is_regular_file(docdir / "examples" / (*m)[1].str()))
          << e.path().filename().string() << " names examples/" << (*m)[1] << ", which is not installed";
    }
  }
  // The pages name at least the three sample programs of the tree.
  for (const char* name : {"prog.txt", "demo.txt", "reading.txt"}) EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
}  // namespace irga5::testing
