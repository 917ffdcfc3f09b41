// The bash completion of both programs, packaging/bash-completion/irga5dis
// (installed under the name of each), as bash runs it: with the
// bash-completion library loaded, it registers a function for each
// command, and that function, given the words of a command line the way
// bash hands them over (COMP_WORDS, COMP_CWORD, COMP_LINE, COMP_POINT),
// leaves in COMPREPLY the options, their values and the names of files.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const fs::path kLibrary = "/usr/share/bash-completion/bash_completion";
const fs::path kCompletions = fs::path(IRGA5_SOURCE_DIR) / "packaging/bash-completion";
// The commands the completion file completes; it is installed under each name.
const char* const kCommands[] = {"irga5dis", "irga5asm"};

// complete.sh LINE: loads the library and the completion file of the
// command that LINE starts with, prints what `complete -p COMMAND` says,
// then the words offered for LINE (completed at its end), one a line,
// sorted. The line is cut into words as bash cuts it for completion: at
// blanks, and around "=", which is one of bash's COMP_WORDBREAKS.
const char* const kDriver = R"(
source /usr/share/bash-completion/bash_completion
line=$1
command=${line%% *}
source "$IRGA5_COMPLETIONS/irga5dis"
complete -p "$command"
function=$(complete -p "$command" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
read -ra COMP_WORDS <<<"${line//=/ = }"
[[ $line == *[\ =] ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMPREPLY=()
# Outside a completion that bash itself runs, compopt refuses to work; what
# it would change (no space after an option ending in "=") is not looked at.
compopt() { :; }
"$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | sort
)";

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kLibrary)) GTEST_SKIP() << "bash-completion is not installed (make deps installs it)";
    write_file(scratch_.root() / "complete.sh", kDriver);
    // Sources, one whose name starts with a hyphen, one with a space, and a
    // directory.
    for (const char* name : {"prog.txt", "prog.old.txt", "my prog.txt", "-x.txt"}) scratch_.put(name, kProg);
    fs::create_directory(scratch_.path("sub"));
  }

  // What `complete -p COMMAND` says, then the words offered for `line`,
  // which starts with COMMAND.
  std::vector<std::string> complete(const std::string& line) const {
    const RunResult r = scratch_.run(
        "", "C.UTF-8", "IRGA5_COMPLETIONS=" + quote(kCompletions.string()) + "; export IRGA5_COMPLETIONS;",
        "/usr/bin:/bin", "exec bash \"$IRGA5_ROOT/complete.sh\" " + quote(line));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    for (std::string::size_type nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1)
      lines.push_back(r.out.substr(from, nl - from));
    return lines;
  }

  Scratch scratch_;
};

// A function of its own, not the library's fallback for commands without a
// completion (_minimal, which offers file names and nothing else).
TEST_F(Completion, RegistersAFunctionOfItsOwn) {
  for (const std::string command : kCommands) {
    const std::vector<std::string> lines = complete(command + " ");
    ASSERT_FALSE(lines.empty()) << command;
    EXPECT_NE(lines[0].find(" -F "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("_minimal"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" " + command)) << lines[0];
  }
}

// The bash-completion package loads a completion on demand from
// .../bash-completion/completions/NAME, NAME being the command: each file
// works under the name it is installed as.
TEST_F(Completion, LoadsOnDemandUnderTheCommandsName) {
  const fs::path dir = scratch_.root() / "share/bash-completion/completions";
  fs::create_directories(dir);
  for (const std::string command : kCommands) {
    fs::copy_file(kCompletions / "irga5dis", dir / command);
    const std::string script =
        "BASH_COMPLETION_USER_DIR=" + quote((scratch_.root() / "share/bash-completion").string()) +
        "\nsource /usr/share/bash-completion/bash_completion\n"
        "__load_completion " + command + "\ncomplete -p " + command + "\n";
    write_file(scratch_.root() / "load.sh", script);
    const RunResult r = scratch_.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec bash \"$IRGA5_ROOT/load.sh\"");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-F "), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(" " + command + "\n")) << r.out;
    EXPECT_EQ(r.out.find("_minimal"), std::string::npos) << r.out;
  }
}

struct Case {
  const char* line;                // the command line, completed at its end
  std::vector<std::string> words;  // offered, sorted
};

void PrintTo(const Case& c, std::ostream* os) { *os << "«" << c.line << "»"; }

class CompletionOf : public Completion, public ::testing::WithParamInterface<Case> {};

TEST_P(CompletionOf, OffersTheseWords) {
  std::vector<std::string> lines = complete(GetParam().line);
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());  // the `complete -p` line
  if (lines == std::vector<std::string>{""}) lines.clear();  // nothing offered
  EXPECT_EQ(lines, GetParam().words) << "completing «" << GetParam().line << "»";
}

const std::vector<std::string> kAllOptions = {"--asm",     "--color",   "--color=",   "--help", "--jumps",
                                              "--jumps=",  "--no-sound", "--origin=", "--output=", "--symbols=",
                                              "--version", "--xref",    "-V",         "-h",       "-o"};
const std::vector<std::string> kAsmOptions = {"--help", "--output=", "--symbols=", "--version", "-V", "-h", "-o"};
const std::vector<std::string> kEveryName = {"-x.txt", "my prog.txt", "prog.old.txt", "prog.txt", "sub"};
const std::vector<std::string> kProgs = {"prog.old.txt", "prog.txt"};

INSTANTIATE_TEST_SUITE_P(
    Lines, CompletionOf,
    ::testing::Values(
        // Options, and the values of the optional arguments after "=".
        Case{"irga5dis -", kAllOptions}, Case{"irga5dis --co", {"--color", "--color="}},
        Case{"irga5dis --no", {"--no-sound"}}, Case{"irga5dis --color=", {"always", "auto", "never"}},
        Case{"irga5dis --color=a", {"always", "auto"}}, Case{"irga5dis --jumps=", {"ascii"}},
        // An address, or an "=" after an option that takes nothing: no word.
        Case{"irga5dis --origin=", {}}, Case{"irga5dis --origin ", {}}, Case{"irga5dis --xref=", {}},
        Case{"irga5dis --help ", {}},
        // The listing's name for -o, in all three spellings.
        Case{"irga5dis -o ", kEveryName}, Case{"irga5dis -o pr", kProgs}, Case{"irga5dis --output=pr", kProgs},
        Case{"irga5dis --output pr", kProgs}, Case{"irga5dis -opr", {"-oprog.old.txt", "-oprog.txt"}},
        // A hyphen after -o starts a name, not an option.
        Case{"irga5dis -o -", {"-x.txt"}}, Case{"irga5dis --output -", {"-x.txt"}},
        // FILE: any name, after options that take no word of their own too.
        Case{"irga5dis ", kEveryName}, Case{"irga5dis pr", kProgs}, Case{"irga5dis my", {"my prog.txt"}},
        Case{"irga5dis --color pr", kProgs}, Case{"irga5dis --jumps --xref prog.o", {"prog.old.txt"}},
        // After "--" a word with a hyphen is a FILE too.
        Case{"irga5dis -- -", {"-x.txt"}}, Case{"irga5dis --xref -- -", {"-x.txt"}},
        // The assembler source and the symbol file a listing's labels are
        // named from.
        Case{"irga5dis --as", {"--asm"}}, Case{"irga5dis --asm=", {}}, Case{"irga5dis --asm pr", kProgs},
        Case{"irga5dis --sy", {"--symbols="}}, Case{"irga5dis --symbols=pr", kProgs},
        Case{"irga5dis --symbols pr", kProgs}, Case{"irga5dis --symbols=", kEveryName},
        // irga5asm: its options, the program's and the symbol file's names,
        // the source.
        Case{"irga5asm -", kAsmOptions}, Case{"irga5asm --s", {"--symbols="}}, Case{"irga5asm --he", {"--help"}},
        Case{"irga5asm --help ", {}}, Case{"irga5asm --version=", {}}, Case{"irga5asm -o ", kEveryName},
        Case{"irga5asm -o pr", kProgs}, Case{"irga5asm -opr", {"-oprog.old.txt", "-oprog.txt"}},
        Case{"irga5asm -o -", {"-x.txt"}}, Case{"irga5asm --output=pr", kProgs},
        Case{"irga5asm --output pr", kProgs}, Case{"irga5asm --out", {"--output="}}, Case{"irga5asm --symbols=pr", kProgs},
        Case{"irga5asm --symbols pr", kProgs}, Case{"irga5asm ", kEveryName}, Case{"irga5asm my", {"my prog.txt"}},
        Case{"irga5asm -o back.txt pr", kProgs}, Case{"irga5asm -- -", {"-x.txt"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "line" + std::to_string(info.index); });

}  // namespace
}  // namespace irga5::testing
