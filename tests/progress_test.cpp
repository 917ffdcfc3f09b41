// The progress line of `make program` and `make run` (cmake/progress.awk),
// fed what `cmake --build` prints and the status line the Makefile adds: at
// a terminal one line whose percentage is rewritten in place, elsewhere
// nothing; every line of the build in the log; the build's own status as
// awk's.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const std::string kLine = "\rBuilding irga5dis in build/debug: ";

TEST(Progress, LineLogAndStatus) {
  struct Case {
    const char* what;
    bool tty;
    std::string build;  // what cmake --build prints, then the Makefile's status line
    std::string out;
    int status;
  };
  const std::string built =
      "[  2%] Building CXX object src/CMakeFiles/irga5_io.dir/io/block.cpp.o\n"
      "In file included from x.cpp:1: warning: unused\n"
      "[ 41%] Built target irga5_checksum\n"
      "[100%] Built target irga5dis\n";
  const std::string failed =
      "[ 50%] Building CXX object CMakeFiles/irga5dis.dir/src/main.cpp.o\n"
      "main.cpp:4:1: error: 'garbage' does not name a type\n"
      "gmake[1]: *** [Makefile:190: irga5dis] Error 2\n";
  const Case cases[] = {
      {"a build at a terminal", true, built + "build-status 0\n",
       kLine + "  2%" + kLine + " 41%" + kLine + "100%\n", 0},
      {"the same build into a pipe: nothing shown", false, built + "build-status 0\n", "", 0},
      {"a failed build at a terminal: its status, the line ended", true, failed + "build-status 2\n",
       kLine + " 50%\n", 2},
      {"a failed build into a pipe", false, failed + "build-status 2\n", "", 2},
      {"no status line: the build did not end as it should", false, built, "", 1},
      {"a percentage inside a line is not the build's", true, "gmake: [ 10%] x\nbuild-status 0\n", "\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.put("build.out", c.build);
    const std::string command = std::string("awk -v tty=") + (c.tty ? "1" : "0") + " -v logfile=" +
                                quote(s.path("build.log").string()) + " -f " +
                                quote(IRGA5_SOURCE_DIR "/cmake/progress.awk") + " <" +
                                quote(s.path("build.out").string()) + " >" + quote(s.path("shown").string());
    const int wstatus = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
    EXPECT_EQ(s.get("shown"), c.out);
    std::string logged = c.build;
    const std::string::size_type status_line = logged.find("build-status ");
    if (status_line != std::string::npos) logged.erase(status_line);
    EXPECT_EQ(s.get("build.log"), logged);
  }
}

}  // namespace
}  // namespace irga5::testing
