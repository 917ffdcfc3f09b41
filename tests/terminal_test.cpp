// A real terminal: the program runs in tmux and is answered as a person
// would answer it, keystroke by keystroke; the screen is then read back.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "run_harness.h"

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

}  // namespace
}  // namespace irga5::testing
