// A real terminal: the program runs in tmux and is answered as a person
// would answer it, keystroke by keystroke; the screen is then read back.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run_harness.h"
#include "text/codec.h"

namespace irga5::testing {
namespace {

std::string shell_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { tmux("kill-server"); }
  int tmux(const std::string& args) const {
    return std::system(("LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
  }
  std::string screen() const {
    return shell_output("LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_ + " capture-pane -p -J -S - -t t");
  }
  // Waits until `text` shows on the screen; false if it never does.
  bool wait_for(const std::string& text) const {
    for (int i = 0; i < 300; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Runs a shell script in the window "t".
  bool start(const fs::path& script) const {
    return tmux("new-session -d -s t -x 250 -y 80 \"sh '" + script.string() + "'\"") == 0;
  }
  // Presses keys: each element is the arguments of one send-keys, a key
  // name ("Tab", "Left", "C-d") or -l and text typed as it is.
  void press(const std::vector<std::string>& keys) const {
    for (const std::string& k : keys) tmux("send-keys -t t " + k);
  }
  // Pastes bytes as they are, whatever the encoding: send-keys would turn
  // every character above 0x7F into UTF-8.
  void paste(const fs::path& scratch_file, const std::string& bytes) const {
    write_file(scratch_file, bytes);
    tmux("load-buffer -b p '" + scratch_file.string() + "'");
    tmux("paste-buffer -d -b p -t t");
  }
  // The terminal device of the window.
  std::string tty() const {
    std::string out = shell_output("tmux -f /dev/null -L " + socket_ + " display-message -p -t t '#{pane_tty}'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  std::string socket_;
};

TEST(Terminal, DialogueInTmux) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Scratch s;
  s.put("prog.txt", "0600\n0400\n0501\n0512\n");
  Tmux t("irga5dis-" + std::to_string(getpid()));
  const std::string inner = "cd '" + s.dir().string() + "' && PATH='" + s.stubs().string() +
                            ":/usr/bin:/bin' LC_ALL=C.UTF-8 '" + IRGA5_BINARY + "'; sleep 600";
  ASSERT_EQ(t.tmux("new-session -d -s t -x 250 -y 80 \"" + inner + "\""), 0);

  ASSERT_TRUE(t.wait_for("Показать инструкции? Д/н, Y/n :")) << t.screen();
  t.tmux("send-keys -t t -l 'Д'");
  t.tmux("send-keys -t t Enter");
  ASSERT_TRUE(t.wait_for("Введите имя текстового файла для дизассемблирования: ")) << t.screen();
  t.tmux("send-keys -t t -l 'prog.txt'");
  t.tmux("send-keys -t t Enter");
  ASSERT_TRUE(t.wait_for("Листинг находится в текущем каталоге в файле  prog.diz")) << t.screen();

  const std::string screen = t.screen();
  for (const char* expected : {
           "                   Дизассемблер Ирга-5 версия 3.2.2",
           "Показать инструкции? Д/н, Y/n :Д",
           "    Программа дизассемблирует коды программ Ирга-5 в формате имитатора Ортикса.",
           "    Подробнее об имитаторе можно почитать здесь: file://",
           "Список файлов текущего каталога:",
           "['prog.txt']",
           "Введите имя текстового файла для дизассемблирования: prog.txt",
           "Дизассемблируем файл  prog.txt   Размер: 0 Кбайт",
           "Операция завершена успешно.",
       }) {
    EXPECT_NE(screen.find(expected), std::string::npos) << "missing «" << expected << "» on\n" << screen;
  }
  EXPECT_EQ(s.get("tmpfile"), "0600040005010512");
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

const std::string kInstrPrompt = "Показать инструкции? Д/н, Y/n :";
const std::string kFilePrompt = "Введите имя текстового файла для дизассемблирования: ";
const std::string kInstructions = "Программа дизассемблирует коды программ Ирга-5";

// A shell script for a tmux window, in the scratch directory: `lines` run
// the program as `irga5 LOCALE`, with the stubs first on PATH and no home
// to find configuration in; its process id goes to the file "pid" in the
// scratch root. The window stays open to be read.
fs::path window_script(const Scratch& s, const std::string& lines) {
  const fs::path script = s.root() / "window.sh";
  write_file(script, "cd '" + s.dir().string() + "' || exit 1\n" + "irga5() { sh -c 'echo $$ >\"$0\"; exec \"$@\"' '" +
                         (s.root() / "pid").string() + "' env PATH='" + s.stubs().string() +
                         ":/usr/bin:/bin' HOME=/nonexistent LC_ALL=\"$1\" '" + IRGA5_BINARY + "'; }\n" + lines +
                         "\nsleep 600\n");
  return script;
}

// The program at the file question, in `locale`, with the first question
// answered «н».
void to_file_question(const Tmux& t, const Scratch& s, const std::string& locale = "C.UTF-8") {
  ASSERT_TRUE(t.start(window_script(s, "irga5 " + locale + "; echo \"exit=$?\""))) << "tmux did not start";
  ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
  t.press({"-l 'н'", "Enter"});
  ASSERT_TRUE(t.wait_for(kFilePrompt)) << t.screen();
}

// A tmux server of its own for each window: one that is still going away
// would refuse the next window under the same name.
std::string socket_name(const char* what) {
  static int count = 0;
  return "irga5dis-" + std::to_string(getpid()) + "-" + what + "-" + std::to_string(++count);
}

// Tab at the file question completes the one name that fits, as it is:
// spaces without backslashes, no space after it; a directory gets its "/"
// and the next Tab goes on inside it.
TEST(Terminal, TabCompletesTheOneNameThatFits) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> keys;
    std::string answer;
    std::string listing;
  };
  const Case cases[] = {
      {{"prog.txt", "other.txt"}, {"-l pr", "Tab"}, "prog.txt", "prog.diz"},
      {{"my prog.txt", "other.txt"}, {"-l 'my p'", "Tab"}, "my prog.txt", "my prog.diz"},
      {{"пример.txt", "другой.txt"}, {"-l 'пр'", "Tab"}, "пример.txt", "пример.diz"},
      {{"sub/inner.txt", "other.txt"}, {"-l s", "Tab", "Tab"}, "sub/inner.txt", "sub/inner.diz"},
  };
  for (const Case& c : cases) {
    Scratch s;
    for (const std::string& f : c.files) {
      fs::create_directories(s.path(f).parent_path());
      s.put(f, kProg);
    }
    Tmux t(socket_name("complete"));
    ASSERT_NO_FATAL_FAILURE(to_file_question(t, s));
    t.press(c.keys);
    t.press({"Enter"});
    ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
    const std::string screen = t.screen();
    EXPECT_NE(screen.find(kFilePrompt + c.answer + "\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
    EXPECT_TRUE(s.has(c.listing)) << c.answer << "\n" << screen;
  }
}

// Where several names fit, Tab completes what they have in common and a
// second Tab lists them under the prompt.
TEST(Terminal, SecondTabListsTheNamesThatFit) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch s;
  s.put("prog1.txt", kProg);
  s.put("prog2.txt", kProg);
  s.put("other.txt", kProg);
  Tmux t(socket_name("list"));
  ASSERT_NO_FATAL_FAILURE(to_file_question(t, s));
  t.press({"-l pr", "Tab"});
  ASSERT_TRUE(t.wait_for(kFilePrompt + "prog")) << t.screen();
  t.press({"Tab"});
  // The directory line above the prompt has the names too; the list is
  // what follows the prompt.
  ASSERT_TRUE(t.wait_for(kFilePrompt + "prog\nprog1.txt")) << t.screen();
  const std::string screen = t.screen();
  const std::string below = screen.substr(screen.find(kFilePrompt));
  EXPECT_NE(below.find("prog2.txt"), std::string::npos) << screen;
  EXPECT_EQ(below.find("other.txt"), std::string::npos) << screen;
  t.press({"-l 2.txt", "Enter"});
  ASSERT_TRUE(t.wait_for("exit=0")) << t.screen();
  EXPECT_TRUE(s.has("prog2.diz"));
}

// The yes/no answer is no file name: Tab there leaves the line as it is.
TEST(Terminal, TabCompletesNothingAtTheYesNoQuestion) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch s;
  s.put("prog.txt", kProg);
  Tmux t(socket_name("yesno"));
  ASSERT_TRUE(t.start(window_script(s, "irga5 C.UTF-8; echo \"exit=$?\"")));
  ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
  t.press({"Tab", "-l 'Д'", "Enter"});
  ASSERT_TRUE(t.wait_for(kFilePrompt)) << t.screen();
  EXPECT_NE(t.screen().find(kInstructions), std::string::npos) << t.screen();
  t.press({"C-d"});
  ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
}

// The arrow keys, Home, End, Backspace and Ctrl-D edit the answer a
// character at a time, Cyrillic ones too: in a UTF-8 locale, and in the C
// locale, where the console writes UTF-8 as well.
TEST(Terminal, EditingKeysChangeTheAnswer) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* locale;
    std::vector<std::string> keys;
    std::string answer;
  };
  const std::vector<std::string> left_backspace = {"-l 'примех.txt'", "Left", "Left", "Left", "Left", "BSpace",
                                                   "-l 'р'"};
  const Case cases[] = {
      {"C.UTF-8", left_backspace, "пример.txt"},
      {"C", left_backspace, "пример.txt"},
      {"C.UTF-8", {"-l 'ример.tx'", "Home", "-l 'п'", "End", "-l t"}, "пример.txt"},
      {"C.UTF-8", {"-l 'приммер.txt'", "Home", "Right", "Right", "Right", "C-d"}, "пример.txt"},
      {"C.UTF-8", {"-l prog.txt", "C-d"}, "prog.txt"},  // at the end of the line: nothing to delete
  };
  for (const Case& c : cases) {
    Scratch s;
    s.put("пример.txt", kProg);
    s.put("prog.txt", kProg);
    Tmux t(socket_name("edit"));
    ASSERT_NO_FATAL_FAILURE(to_file_question(t, s, c.locale));
    t.press(c.keys);
    t.press({"Enter"});
    ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
    const std::string screen = t.screen();
    EXPECT_NE(screen.find("Дизассемблируем файл  " + c.answer + "   Размер"), std::string::npos)
        << c.locale << "\n" << screen;
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  }
}

// Ctrl-D on an empty line ends the input, at either question, as it does
// when the terminal collects the line itself: nothing shows after the
// prompt, and the run ends as at the end of piped input.
TEST(Terminal, CtrlDOnAnEmptyLineEndsTheInput) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const bool at_file_question : {false, true}) {
    Scratch s;
    s.put("prog.txt", kProg);
    Tmux t(socket_name("eof"));
    std::string prompt = kInstrPrompt;
    if (at_file_question) {
      ASSERT_NO_FATAL_FAILURE(to_file_question(t, s));
      prompt = kFilePrompt;
    } else {
      ASSERT_TRUE(t.start(window_script(s, "irga5 C.UTF-8; echo \"exit=$?\"")));
      ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
    }
    t.press({"C-d"});
    ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
    const std::string screen = t.screen();
    EXPECT_NE(screen.find(prompt + "\nirga5dis: ввод закончился раньше ответа\nexit=1\n"), std::string::npos)
        << screen;
    EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"});
  }
}

// A terminal type the terminal database lacks: libedit edits as on a dumb
// terminal, and its complaint stays off the screen, where only the
// program's own messages go.
TEST(Terminal, UnknownTerminalTypeStillEditsQuietly) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch s;
  s.put("prog.txt", kProg);
  Tmux t(socket_name("term"));
  ASSERT_TRUE(t.start(window_script(s, "export TERM=irga5-no-such-terminal\nirga5 C.UTF-8; echo \"exit=$?\"")));
  ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
  t.press({"-l 'н'", "Enter"});
  ASSERT_TRUE(t.wait_for(kFilePrompt)) << t.screen();
  t.press({"-l pr", "Tab", "Enter"});
  ASSERT_TRUE(t.wait_for("exit=0")) << t.screen();
  EXPECT_TRUE(s.has("prog.diz"));
  EXPECT_EQ(t.screen().find("irga5-no-such-terminal"), std::string::npos) << t.screen();
}

// The answer limit holds at the terminal too, where no line buffer of the
// terminal's own stops a long line first.
TEST(Terminal, AnswerLimitHoldsAtTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    std::size_t length;
    const char* outcome;
    const char* status;
  };
  const Case cases[] = {
      // Taken whole, and too long a name for any file: an error, not "not found".
      {65536, "irga5dis: не удалось прочитать исходный файл «aaaa", "exit=1"},
      {65537, "irga5dis: ответ длиннее 65536 байт\nexit=1", "exit=1"},
  };
  for (const Case& c : cases) {
    Scratch s;
    Tmux t(socket_name("long"));
    ASSERT_NO_FATAL_FAILURE(to_file_question(t, s));
    t.paste(s.root() / "paste", std::string(c.length, 'a'));
    t.press({"Enter"});
    ASSERT_TRUE(t.wait_for(c.status)) << c.length;
    const std::string screen = t.screen();
    // The line of the answer is ended once: the outcome follows it.
    EXPECT_NE(screen.find(std::string(30, 'a') + "\n" + c.outcome), std::string::npos) << c.length;
  }
}

// In a KOI8-R locale the prompts go out in KOI8-R, and what is typed in
// KOI8-R is edited a character at a time and comes back in KOI8-R. The
// window's screen shows UTF-8 only, so the bytes written to the terminal
// are read instead.
TEST(Terminal, Koi8rLocaleEditsInKoi8r) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (!have_koi8r_locale()) GTEST_SKIP() << "the ru_RU.KOI8-R locale cannot be made on this machine";
  std::string error;
  const std::unique_ptr<text::Codec> koi8r = text::Codec::open("KOI8-R", &error);
  ASSERT_TRUE(koi8r) << error;

  Scratch s;
  s.put(koi8r->encode("пример.txt"), kProg);
  const fs::path go = s.root() / "go";
  const fs::path raw = s.root() / "terminal.out";
  Tmux t(socket_name("koi8r"));
  // The program waits until the bytes it writes are caught.
  ASSERT_TRUE(t.start(window_script(
      s, "until [ -e '" + go.string() + "' ]; do sleep 0.1; done\nirga5 ru_RU.KOI8-R; echo \"exit=$?\"")));
  ASSERT_EQ(t.tmux("pipe-pane -t t -o 'cat >>" + raw.string() + "'"), 0);
  write_file(go, "");

  const auto wait_for_bytes = [&](const std::string& bytes) {
    for (int i = 0; i < 300; ++i) {
      if (read_file(raw).find(bytes) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(wait_for_bytes(koi8r->encode(kInstrPrompt))) << read_file(raw);
  t.paste(s.root() / "paste", koi8r->encode("д"));
  t.press({"Enter"});
  ASSERT_TRUE(wait_for_bytes(koi8r->encode(kFilePrompt))) << read_file(raw);
  t.paste(s.root() / "paste", koi8r->encode("примех.txt"));
  t.press({"Left", "Left", "Left", "Left", "BSpace"});
  t.paste(s.root() / "paste", koi8r->encode("р"));
  t.press({"Enter"});
  ASSERT_TRUE(wait_for_bytes("exit=")) << read_file(raw);

  const std::string out = read_file(raw);
  EXPECT_NE(out.find(koi8r->encode(kInstructions)), std::string::npos) << "«д» in KOI8-R not taken for yes";
  EXPECT_NE(out.find(koi8r->encode("Дизассемблируем файл  пример.txt")), std::string::npos);
  EXPECT_NE(out.find("exit=0"), std::string::npos);
  EXPECT_TRUE(s.has(koi8r->encode("пример.diz")));
}

// A signal that ends the program at a question leaves the terminal in the
// modes it had: the shell after it echoes and collects lines again. A
// signal ignored by whoever started the program stays ignored: editing
// goes on.
TEST(Terminal, EndingSignalLeavesTheTerminalAsItWas) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  enum class How { ctrl_c, sigterm, ctrl_c_ignored };
  struct Case {
    How how;
    const char* trap;  // the shell outlives Ctrl-C, which the terminal sends it too
    const char* status;
  };
  const Case cases[] = {
      {How::ctrl_c, "trap 'echo interrupted' INT", "exit=130"},
      {How::sigterm, "", "exit=143"},
      {How::ctrl_c_ignored, "trap '' INT", "exit=1"},
  };
  for (const Case& c : cases) {
    Scratch s;
    Tmux t(socket_name("signal"));
    ASSERT_TRUE(t.start(window_script(s, std::string(c.trap) +
                                             "\nbefore=$(stty -g)\n"
                                             "irga5 C.UTF-8; echo \"exit=$?\"\n"
                                             "[ \"$(stty -g)\" = \"$before\" ] && echo modes-kept || echo modes-changed")));
    ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
    t.press({"-l abc"});
    // The terminal throws away what the program has not read yet when it
    // sends the signal: the keys have to be taken before Ctrl-C is pressed.
    ASSERT_TRUE(t.wait_for(kInstrPrompt + "abc")) << t.screen();
    switch (c.how) {
      case How::ctrl_c:
        t.press({"C-c"});
        break;
      case How::sigterm: {
        const std::string pid = read_file(s.root() / "pid");
        ASSERT_FALSE(pid.empty());
        kill(std::stoi(pid), SIGTERM);
        break;
      }
      case How::ctrl_c_ignored: {
        t.press({"C-c", "-l d"});
        ASSERT_TRUE(t.wait_for(kInstrPrompt + "abcd")) << t.screen();
        const std::string modes = shell_output("stty -F '" + t.tty() + "' -a");
        EXPECT_NE(modes.find("-icanon"), std::string::npos) << "no longer editing:\n" << modes;
        t.press({"C-a", "C-k", "C-d"});  // the line emptied, then the end of input
        break;
      }
    }
    ASSERT_TRUE(t.wait_for("modes-")) << t.screen();
    const std::string screen = t.screen();
    EXPECT_NE(screen.find(c.status), std::string::npos) << screen;
    EXPECT_NE(screen.find("modes-kept"), std::string::npos) << screen;
  }
}

// Stopped at a question and continued: Ctrl-Z gives the shell back a
// terminal that echoes and collects lines; a stop the program cannot catch
// (SIGSTOP) leaves the modes to the shell. Either way, once continued, the
// prompt and what was typed are drawn again on the line after the shell's
// own, and editing goes on with them.
TEST(Terminal, StopAndContinueAtAQuestion) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const bool ctrl_z : {true, false}) {
    SCOPED_TRACE(ctrl_z ? "Ctrl-Z" : "SIGSTOP");
    Scratch s;
    s.put("prog.txt", kProg);
    const fs::path stopped = s.root() / "stopped";
    Tmux t(socket_name("stop"));
    // Job control in a script: the program stops alone, and the script goes
    // on to read the modes and to take it up again.
    ASSERT_TRUE(t.start(window_script(s, "set -m\nirga5 C.UTF-8\nstty -a >'" + stopped.string() +
                                             "'\necho modes-read\nfg >/dev/null\necho \"exit=$?\"")));
    ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
    t.press({"-l 'н'"});
    ASSERT_TRUE(t.wait_for(kInstrPrompt + "н")) << t.screen();
    if (ctrl_z) {
      t.press({"C-z"});
    } else {
      const std::string pid = read_file(s.root() / "pid");
      ASSERT_FALSE(pid.empty());
      kill(std::stoi(pid), SIGSTOP);
    }
    ASSERT_TRUE(t.wait_for("modes-read")) << t.screen();
    if (ctrl_z) {
      const std::string modes = read_file(stopped);
      EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
      EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    }
    // Continued: drawn again under the shell's lines, the «н» with it.
    EXPECT_TRUE(t.wait_for("modes-read\n" + kInstrPrompt + "н")) << t.screen();
    std::string edited;
    for (int i = 0; i < 50 && edited.find("-icanon") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      edited = shell_output("stty -F '" + t.tty() + "' -a");
    }
    EXPECT_NE(edited.find("-icanon"), std::string::npos) << edited;
    t.press({"Enter"});
    ASSERT_TRUE(t.wait_for(kFilePrompt)) << t.screen();
    EXPECT_EQ(t.screen().find(kInstructions), std::string::npos) << t.screen();
    t.press({"-l prog.txt", "Enter"});
    ASSERT_TRUE(t.wait_for("exit=0")) << t.screen();
    EXPECT_TRUE(s.has("prog.diz"));
  }
}

// Both answers given before the second question is asked: pasted at the
// first one, or typed while the program is held (SIGSTOP) at it. The second
// answer waits in the terminal for its question, and the run ends with the
// listing.
TEST(Terminal, AnswersTypedAheadAreKept) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    bool held;                      // the program stopped while the keys come
    std::string pasted;             // bytes pasted at the first question
    std::vector<std::string> keys;  // keys pressed after the paste
    bool instructions;              // the first answer shows them
  };
  const Case cases[] = {
      {"pasted", false, "н\nprog.txt\n", {}, false},
      {"pasted, the instructions between", false, "Д\nprog.txt\n", {}, true},
      {"typed while held", true, "", {"-l 'н'", "Enter", "-l prog.txt", "Enter"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.put("prog.txt", kProg);
    Tmux t(socket_name("ahead"));
    ASSERT_TRUE(t.start(window_script(s, "irga5 C.UTF-8; echo \"exit=$?\"")));
    ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
    const std::string pid = read_file(s.root() / "pid");
    ASSERT_FALSE(pid.empty());
    if (c.held) kill(std::stoi(pid), SIGSTOP);
    if (!c.pasted.empty()) t.paste(s.root() / "paste", c.pasted);
    t.press(c.keys);
    if (c.held) {
      // Until the terminal holds all the keys; then the program goes on.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(std::stoi(pid), SIGCONT);
    }
    ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
    const std::string screen = t.screen();
    EXPECT_NE(screen.find(kFilePrompt + "prog.txt\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kInstructions) != std::string::npos, c.instructions) << screen;
    EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
  }
}

// Tab on names with bytes that are not characters in the locale (written
// under another encoding): the line keeps what was typed and grows by the
// whole characters the names share, never by a part of one; where nothing
// more can be put in, the bell rings. Names that are valid still complete
// to the end beside them.
TEST(Terminal, TabOnNamesNotValidInTheLocaleKeepsTheLine) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* locale;
    std::vector<std::string> files;
    std::string typed;
    std::string line;     // the line after Tab
    bool bell;            // the bell must ring at the Tab
    std::string listing;  // made after Enter; empty: the name is not found
  };
  const Case cases[] = {
      {"C.UTF-8", {"bad\xff\xfe.txt"}, "bad", "bad", true, ""},
      {"C", {"bad\xff\xfe.txt"}, "bad", "bad", true, ""},
      {"C.UTF-8", {"badly\xff.txt"}, "ba", "badly", true, ""},
      {"C.UTF-8", {"bad\xff.txt", "bad\xfe.txt"}, "b", "bad", true, ""},
      {"C.UTF-8", {"sub\xff/inner.txt"}, "s", "sub", true, ""},  // no "/" after a part of a name
      {"C.UTF-8", {"bad\xff.txt", "good.txt"}, "g", "good.txt", false, "good.diz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + (" " + c.typed));
    Scratch s;
    for (const std::string& f : c.files) {
      fs::create_directories(s.path(f).parent_path());
      s.put(f, kProg);
    }
    Tmux t(socket_name("badname"));
    ASSERT_NO_FATAL_FAILURE(to_file_question(t, s, c.locale));
    t.press({"-l " + c.typed});
    ASSERT_TRUE(t.wait_for(kFilePrompt + c.typed)) << t.screen();
    const fs::path raw = s.root() / "terminal.out";
    ASSERT_EQ(t.tmux("pipe-pane -t t 'cat >>" + raw.string() + "'"), 0);
    t.press({"Tab"});
    EXPECT_TRUE(t.wait_for(kFilePrompt + c.line + "\n")) << t.screen();
    if (c.bell) {
      bool rang = false;
      for (int i = 0; i < 50 && !rang; ++i) {
        rang = read_file(raw).find('\a') != std::string::npos;
        if (!rang) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_TRUE(rang) << "no bell";
    }
    t.press({"Enter"});
    ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
    const std::string screen = t.screen();
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
    if (c.listing.empty()) {
      EXPECT_NE(screen.find("Файл с таким именем в текущем каталоге не найден."), std::string::npos) << screen;
    } else {
      EXPECT_TRUE(s.has(c.listing)) << screen;
    }
  }
}

// A code group typed at the terminal is a name like any other: not found,
// and no word of a program piped in (that hint is for standard input that
// is not a terminal).
TEST(Terminal, CodeGroupTypedAtTheTerminalGetsNoHint) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Scratch s;
  s.put("prog.txt", kProg);
  const fs::path err = s.root() / "err";
  Tmux t(socket_name("hint"));
  ASSERT_TRUE(t.start(window_script(s, "irga5 C.UTF-8 2>'" + err.string() + "'; echo \"exit=$?\""))) << "tmux did not start";
  ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
  t.press({"-l '0600'", "Enter"});
  ASSERT_TRUE(t.wait_for(kFilePrompt)) << t.screen();
  t.press({"-l '0400'", "Enter"});
  ASSERT_TRUE(t.wait_for("exit=")) << t.screen();
  const std::string screen = t.screen();
  EXPECT_NE(screen.find("Файл с таким именем в текущем каталоге не найден."), std::string::npos) << screen;
  EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  EXPECT_EQ(read_file(err), "");
}

// A terminal handed over non-blocking (the flag lives on the open terminal
// that the shell shares): the questions wait for their keys, and the flag
// is left as the parent set it.
TEST(Terminal, NonBlockingTerminalIsWaitedOut) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  Scratch s;
  s.put("prog.txt", kProg);
  const std::string flag = "python3 -c 'import fcntl, os, sys; f = fcntl.fcntl(0, fcntl.F_GETFL); ";
  Tmux t(socket_name("nonblock"));
  ASSERT_TRUE(t.start(window_script(
      s, flag + "fcntl.fcntl(0, fcntl.F_SETFL, f | os.O_NONBLOCK)'\n" + "irga5 C.UTF-8; echo \"exit=$?\"\n" + flag +
             "print(\"flag-\" + (\"kept\" if f & os.O_NONBLOCK else \"cleared\"))'")));
  ASSERT_TRUE(t.wait_for(kInstrPrompt)) << t.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the program waits for a key meanwhile
  t.press({"-l 'н'", "Enter"});
  ASSERT_TRUE(t.wait_for(kFilePrompt)) << t.screen();
  t.press({"-l prog.txt", "Enter"});
  ASSERT_TRUE(t.wait_for("flag-")) << t.screen();
  const std::string screen = t.screen();
  EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("flag-kept"), std::string::npos) << screen;
  EXPECT_EQ(s.get("prog.diz"), header("prog.txt") + kProgLines);
}

}  // namespace
}  // namespace irga5::testing
