// The README's examples, run as a reader runs them: in their order, in one
// fresh directory that holds copies of the sample programs prog.txt and
// demo.txt and of the assembler source loop.asm, with the built programs
// first on PATH; and, for the commands of the first screen, which run at
// the top of the tree, examples/demo.txt and build/debug/irga5dis and
// build/debug/irga5asm as a build leaves them. A block fenced as ```sh
// holds commands, one a line (a line ending in a backslash goes on on the
// next); each must succeed and say nothing on standard error. A block fenced
// as ```console holds commands after "$ ", each followed by what it prints,
// which must be what the command prints. The other blocks (the commands of
// the clone, output shown on its own) are not run. Also: every
// `cmake --build` line of the README and the docs builds on every core.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

struct Block {
  std::string info;  // the word after the opening fence
  int line = 0;      // the README's line of the opening fence
  std::vector<std::string> lines;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    v.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return v;
}

// The fenced blocks of a Markdown text, in order.
std::vector<Block> blocks_of(const std::string& text) {
  std::vector<Block> blocks;
  bool inside = false;
  int number = 0;
  for (const std::string& line : lines_of(text)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.push_back({line.substr(3), number, {}});
      inside = !inside;
    } else if (inside) {
      blocks.back().lines.push_back(line);
    }
  }
  EXPECT_FALSE(inside) << "a fenced block is not closed";
  return blocks;
}

// One command of an example, with what it must print when that is shown.
struct Command {
  std::string text;
  int line = 0;
  bool shows_output = false;
  std::string output;
};

// The commands of the README's sh and console blocks, in order.
std::vector<Command> commands_of(const std::vector<Block>& blocks) {
  std::vector<Command> commands;
  for (const Block& block : blocks) {
    if (block.info == "sh") {
      bool continued = false;
      for (std::size_t i = 0; i < block.lines.size(); ++i) {
        std::string line = block.lines[i];
        const bool continues = !line.empty() && line.back() == '\\';
        if (continues) line.pop_back();
        if (continued) {
          commands.back().text += line;
        } else if (line.find_first_not_of(' ') != std::string::npos) {
          commands.push_back({line, block.line + 1 + static_cast<int>(i), false, ""});
        }
        continued = continues;
      }
    } else if (block.info == "console") {
      for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const std::string& line = block.lines[i];
        if (line.rfind("$ ", 0) == 0) {
          commands.push_back({line.substr(2), block.line + 1 + static_cast<int>(i), true, ""});
        } else if (!commands.empty() && commands.back().shows_output) {
          commands.back().output += line + "\n";
        } else {
          ADD_FAILURE() << "README.md:" << block.line + 1 + i << ": output before the first \"$ \" command";
        }
      }
    }
  }
  return commands;
}

// The dialogue's line of the directory's names, which lists whatever the
// examples before it have left there, in the order the directory gives.
bool names_line(const std::string& line) { return line.rfind("['", 0) == 0; }

std::vector<std::string> without_names_line(const std::string& text) {
  std::vector<std::string> kept;
  for (const std::string& line : lines_of(text))
    if (!names_line(line)) kept.push_back(line);
  return kept;
}

TEST(Readme, ExamplesRunInOrderInOneDirectory) {
  const std::vector<Command> commands = commands_of(blocks_of(read_file(IRGA5_SOURCE_DIR "/README.md")));
  int shown = 0;
  for (const Command& c : commands) shown += c.shows_output;
  ASSERT_GE(commands.size(), 8u) << "the README's examples are no longer found in sh blocks";
  ASSERT_GE(shown, 1) << "the README's console transcript is no longer found";

  Scratch s;
  s.put("prog.txt", read_file(IRGA5_SOURCE_DIR "/examples/prog.txt"));
  s.put("demo.txt", read_file(IRGA5_SOURCE_DIR "/examples/demo.txt"));
  s.put("loop.asm", read_file(IRGA5_SOURCE_DIR "/examples/loop.asm"));
  fs::create_symlink(IRGA5_BINARY, s.stubs() / "irga5dis");
  fs::create_symlink(IRGA5_ASM_BINARY, s.stubs() / "irga5asm");
  fs::create_directories(s.path("examples"));
  s.put("examples/demo.txt", read_file(IRGA5_SOURCE_DIR "/examples/demo.txt"));
  fs::create_directories(s.path("build/debug"));
  fs::create_symlink(IRGA5_BINARY, s.path("build/debug/irga5dis"));
  fs::create_symlink(IRGA5_ASM_BINARY, s.path("build/debug/irga5asm"));
  for (const Command& c : commands) {
    SCOPED_TRACE("README.md:" + std::to_string(c.line) + ": " + c.text);
    const RunResult r = s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec /bin/sh -c " + quote(c.text));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (c.shows_output) {
      EXPECT_EQ(without_names_line(r.out), without_names_line(c.output));
    }
  }
}

// Every `cmake --build` line a reader may copy asks for every core.
TEST(Readme, CmakeBuildLinesUseEveryCore) {
  std::vector<fs::path> files = {IRGA5_SOURCE_DIR "/README.md"};
  for (const auto& e : fs::recursive_directory_iterator(IRGA5_SOURCE_DIR "/docs"))
    if (e.is_regular_file()) files.push_back(e.path());
  int found = 0;
  for (const fs::path& file : files) {
    int number = 0;
    for (const std::string& line : lines_of(read_file(file))) {
      ++number;
      if (line.find("cmake --build") == std::string::npos) continue;
      ++found;
      EXPECT_TRUE(line.find(" -j") != std::string::npos || line.find("--parallel") != std::string::npos)
          << file.string() << ":" << number << ": " << line;
    }
  }
  EXPECT_GE(found, 1) << "no cmake --build line in README.md: the check has lost its subject";
}

}  // namespace
}  // namespace irga5::testing
