#pragma once
// Runs the built irga5dis in a scratch directory, as a user at a terminal
// would: answers on standard input, stubs of `play` and `sleep` first on PATH
// that print what they were asked to do into the console output.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"

namespace irga5::testing {

namespace fs = std::filesystem;

// A single-quoted shell word.
inline std::string quote(const std::string& word) {
  std::string q = "'";
  for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The shell words of `args`, each after a blank.
inline std::string words(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += " " + quote(a);
  return s;
}

// Makes the KOI8-R locale when the machine lacks it; false when it cannot.
inline bool have_koi8r_locale() {
  if (std::system("locale -a 2>/dev/null | grep -qix 'ru_RU.koi8r'") == 0) return true;
  return std::system("localedef -i ru_RU -f KOI8-R ru_RU.KOI8-R >/dev/null 2>&1") == 0;
}

// Today's date as the listing header must show it, worked out here on its
// own rather than by the program's code, so that the tests check that code.
inline std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

// The typical program: a two-byte instruction between two single-byte ones.
inline const std::string kProg = "0600\n0400\n0501\n0512\n";
inline const std::string kProgLines =
    "0      Ю. 0600      ADD X,Y\n"
    "1      @Q 0400 0501 ADD X,C\n"
    "3      .. 0512      END\n"
    "Контрольная сумма всех байт:  33\n"
    "Контрольная сумма без кода 0512:  16\n";

// A program of `groups` code groups, the same every time: a linear
// congruential sequence over all first bytes and second tetrads.
inline std::string generated_program(int groups) {
  std::string text;
  std::uint32_t x = 12345;
  char line[8];
  for (int i = 0; i < groups; ++i) {
    x = x * 1103515245u + 12345u;
    std::snprintf(line, sizeof line, "%02u%02u\n", (x >> 16) % 16, (x >> 8) % 16);
    text += line;
  }
  return text;
}

// The header of the listing of the source typed as `name`.
inline std::string header(const std::string& name) {
  return "Дизассемблирование файла  " + name + "    " + today() + "\n\n";
}

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output, with the stubs' markers
  std::string err;  // standard error
};

// A fresh scratch directory with a stub directory beside it.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "irga5dis-test-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    dir_ = root_ / "work";
    stubs_ = root_ / "stubs";
    fs::create_directories(dir_);
    fs::create_directories(stubs_);
    stub("play", "echo \"<<play $*>>\"");
    stub("sleep", "echo \"<<sleep $*>>\"");
  }
  ~Scratch() {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& dir() const { return dir_; }
  const fs::path& root() const { return root_; }
  const fs::path& stubs() const { return stubs_; }
  fs::path path(const std::string& name) const { return dir_ / name; }
  void put(const std::string& name, const std::string& bytes) const { write_file(dir_ / name, bytes); }
  std::string get(const std::string& name) const { return read_file(dir_ / name); }
  bool has(const std::string& name) const {
    struct stat st;
    return lstat((dir_ / name).c_str(), &st) == 0;
  }
  // Names in the scratch directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  // Replaces a stub (or removes it with an empty body).
  void stub(const std::string& name, const std::string& body) const {
    const fs::path p = stubs_ / name;
    if (body.empty()) {
      fs::remove(p);
      return;
    }
    write_file(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }

  // Runs the program with `input` on standard input. `shell_prefix` runs in
  // the same shell before the program (e.g. "ulimit -f 1;"). `path` replaces
  // the directories after the stubs on PATH.
  // `launcher` starts the program ("$IRGA5_BIN" in the shell); the standard
  // streams are redirected after it.
  RunResult run(const std::string& input, const std::string& locale = "C.UTF-8",
                const std::string& shell_prefix = "", const std::string& path = "/usr/bin:/bin",
                const std::string& launcher = "exec \"$IRGA5_BIN\"") const {
    return finish(start(input, locale, shell_prefix, path, launcher, "run"));
  }

  // A run started in the background; its streams go to files named after
  // `tag` in the root, so that several runs can go on at once.
  struct Started {
    pid_t pid = -1;
    std::string tag;
  };
  Started start(const std::string& input, const std::string& locale = "C.UTF-8",
                const std::string& shell_prefix = "", const std::string& path = "/usr/bin:/bin",
                const std::string& launcher = "exec \"$IRGA5_BIN\"", const std::string& tag = "run") const {
    write_file(root_ / (tag + ".stdin"), input);
    const std::string io = "\"$IRGA5_ROOT/" + tag;
    const std::string cmd = shell_prefix + " " + launcher + " <" + io + ".stdin\" >" + io + ".stdout\" 2>" + io +
                            ".stderr\"";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      const std::string env_path = "PATH=" + stubs_.string() + ":" + path;
      const std::string env_lc = "LC_ALL=" + locale;
      const std::string env_bin = std::string("IRGA5_BIN=") + IRGA5_BINARY;
      const std::string env_root = "IRGA5_ROOT=" + root_.string();
      const char* tz = std::getenv("TZ");
      const std::string env_tz = std::string("TZ=") + (tz ? tz : "");
      const std::string env_stubs = "IRGA5_STUBS=" + stubs_.string();
      const char* envp[] = {env_path.c_str(), env_lc.c_str(),    env_bin.c_str(),
                            env_root.c_str(), env_stubs.c_str(), "HOME=/nonexistent",
                            tz ? env_tz.c_str() : nullptr, nullptr};
      execle("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr), envp);
      _exit(127);
    }
    return {pid, tag};
  }
  RunResult finish(const Started& started) const {
    int wstatus = 0;
    waitpid(started.pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(root_ / (started.tag + ".stdout"));
    r.err = read_file(root_ / (started.tag + ".stderr"));
    return r;
  }

 private:
  fs::path root_, dir_, stubs_;
};

}  // namespace irga5::testing
