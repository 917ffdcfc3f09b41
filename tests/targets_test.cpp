// What a listing is written to, decided by what the file under its name is:
// a regular file or a link is replaced by a new file, never written
// through; a device or a FIFO named with -o is written in place; the stream
// standard output already is open on is written through that stream; a
// directory, a socket, a FIFO the user did not name, and the source itself
// are refused with one line.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

const std::string kListing = header("prog.txt") + kProgLines;

struct stat status_of(const Scratch& s, const std::string& name) {
  struct stat st {};
  EXPECT_EQ(lstat(s.path(name).c_str(), &st), 0) << name;
  return st;
}

// The bytes of a regular file; never opens a FIFO, which would wait for a
// writer.
std::string text_of(const Scratch& s, const std::string& name) {
  struct stat st {};
  if (lstat(s.path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "(not a regular file)";
  return s.get(name);
}

std::string link_of(const Scratch& s, const std::string& name) {
  std::error_code ec;
  return std::filesystem::read_symlink(s.path(name), ec).string();
}

struct Case {
  const char* label;
  std::string script;  // shell commands in the scratch directory; "$IRGA5_BIN" is the program
  int status;
  std::string err;                 // standard error exactly
  std::vector<std::string> names;  // the directory afterwards
  std::function<void(const Scratch&, const RunResult&)> check;
  // Names a file of the system (/dev/stdout, /dev/null): the program runs
  // as $AS_NOBODY, so that a fault that replaced the name instead of
  // writing to it could not harm the machine.
  bool system_name = false;
};

// A unix socket bound under `name`, left in place when python exits.
std::string socket_at(const std::string& name) {
  return "python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " + name + " && ";
}

std::vector<Case> cases() {
  const std::string not_written = "irga5dis: не удалось записать файл листинга ";
  return {
      {"a regular file under the listing's name", "echo old >prog.diz && \"$IRGA5_BIN\" prog.txt", 0, "",
       {"prog.diz", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_EQ(text_of(s, "prog.diz"), kListing); }},
      {"a link to a regular file: the link replaced",
       "echo theirs >target && chmod 0640 target && ln -s target prog.diz && \"$IRGA5_BIN\" prog.txt", 0, "",
       {"prog.diz", "prog.txt", "target"},
       [](const Scratch& s, const RunResult&) {
         EXPECT_TRUE(S_ISREG(status_of(s, "prog.diz").st_mode));
         EXPECT_EQ(status_of(s, "prog.diz").st_mode & 07777, 0640u) << "the bits of the file linked to";
         EXPECT_EQ(text_of(s, "prog.diz"), kListing);
         EXPECT_EQ(text_of(s, "target"), "theirs\n");
       }},
      {"a link given with -o: the link replaced",
       "echo theirs >target && ln -s target out.lst && \"$IRGA5_BIN\" -o out.lst prog.txt", 0, "",
       {"out.lst", "prog.txt", "target"},
       [](const Scratch& s, const RunResult&) {
         EXPECT_TRUE(S_ISREG(status_of(s, "out.lst").st_mode));
         EXPECT_EQ(text_of(s, "out.lst"), kListing);
         EXPECT_EQ(text_of(s, "target"), "theirs\n");
       }},
      // The FIFO's reader waits; only the line written after the run reaches it.
      {"a link to a FIFO: nothing written through it",
       "mkfifo fifo && ln -s fifo prog.diz && { timeout 10 cat fifo >got & } && "
       "\"$IRGA5_BIN\" prog.txt; st=$?; timeout 5 sh -c 'echo after >fifo'; wait; exit $st",
       0, "", {"fifo", "got", "prog.diz", "prog.txt"},
       [](const Scratch& s, const RunResult&) {
         EXPECT_EQ(text_of(s, "got"), "after\n");
         EXPECT_TRUE(S_ISREG(status_of(s, "prog.diz").st_mode));
         EXPECT_EQ(text_of(s, "prog.diz"), kListing);
         EXPECT_TRUE(S_ISFIFO(status_of(s, "fifo").st_mode));
       }},
      {"a dangling link", "ln -s nowhere prog.diz && \"$IRGA5_BIN\" prog.txt", 0, "", {"prog.diz", "prog.txt"},
       [](const Scratch& s, const RunResult&) {
         EXPECT_TRUE(S_ISREG(status_of(s, "prog.diz").st_mode));
         EXPECT_EQ(text_of(s, "prog.diz"), kListing);
       }},
      {"-o a link to /dev/null: written in place",
       "ln -s /dev/null null.lst && \"$IRGA5_BIN\" -o null.lst prog.txt", 0, "", {"null.lst", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_EQ(link_of(s, "null.lst"), "/dev/null"); }},
      {"a FIFO under the listing's name, not named by the user",
       "mkfifo prog.diz && timeout 10 \"$IRGA5_BIN\" prog.txt", 1,
       not_written + "«prog.diz»: это именованный канал, а не обычный файл\n", {"prog.diz", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_TRUE(S_ISFIFO(status_of(s, "prog.diz").st_mode)); }},
      {"-o a FIFO with a reader: written in place",
       "mkfifo out.fifo && { timeout 10 cat out.fifo >got & } && timeout 10 \"$IRGA5_BIN\" -o out.fifo prog.txt; "
       "st=$?; wait; exit $st",
       0, "", {"got", "out.fifo", "prog.txt"},
       [](const Scratch& s, const RunResult&) {
         EXPECT_EQ(text_of(s, "got"), kListing);
         EXPECT_TRUE(S_ISFIFO(status_of(s, "out.fifo").st_mode));
       }},
      {"-o /dev/stdout appended with >>", "echo log >log && $AS_NOBODY \"$IRGA5_BIN\" -o /dev/stdout prog.txt >>log", 0, "",
       {"log", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_EQ(text_of(s, "log"), "log\n" + kListing); }, true},
      {"-o /dev/stdout after a line the stream holds",
       "{ echo header; $AS_NOBODY \"$IRGA5_BIN\" -o /dev/stdout prog.txt; } >f", 0, "", {"f", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_EQ(text_of(s, "f"), "header\n" + kListing); }, true},
      {"-o /proc/self/fd/1 after a line the stream holds",
       "{ echo header; $AS_NOBODY \"$IRGA5_BIN\" -o /proc/self/fd/1 prog.txt; } >f", 0, "", {"f", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_EQ(text_of(s, "f"), "header\n" + kListing); }, true},
      {"-o a directory", "mkdir dir && \"$IRGA5_BIN\" -o dir prog.txt", 1, not_written + "«dir»: это каталог\n",
       {"dir", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_TRUE(std::filesystem::is_empty(s.path("dir"))); }},
      {"a socket under the listing's name", socket_at("prog.diz") + "\"$IRGA5_BIN\" prog.txt", 1,
       not_written + "«prog.diz»: это сокет, а не обычный файл\n", {"prog.diz", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_TRUE(S_ISSOCK(status_of(s, "prog.diz").st_mode)); }},
      {"-o a socket", socket_at("sock") + "\"$IRGA5_BIN\" -o sock prog.txt", 1,
       not_written + "«sock»: это сокет, а не обычный файл\n", {"prog.txt", "sock"},
       [](const Scratch& s, const RunResult&) { EXPECT_TRUE(S_ISSOCK(status_of(s, "sock").st_mode)); }},
      {"-o a character device other than standard output",
       "$AS_NOBODY \"$IRGA5_BIN\" -o /dev/null prog.txt >out", 0, "", {"out", "prog.txt"},
       [](const Scratch& s, const RunResult&) { EXPECT_EQ(text_of(s, "out"), ""); }, true},
      {"-o - with standard output open on the source", "$AS_NOBODY \"$IRGA5_BIN\" -o - prog.txt 1<>prog.txt", 1,
       "irga5dis: файл листинга «-» совпадает с исходным файлом «prog.txt»\n", {"prog.txt"}, nullptr, true},
      {"-o /dev/stdout with standard output open on the source",
       "$AS_NOBODY \"$IRGA5_BIN\" -o /dev/stdout prog.txt 1<>prog.txt", 1,
       "irga5dis: файл листинга «/dev/stdout» совпадает с исходным файлом «prog.txt»\n", {"prog.txt"}, nullptr, true},
      // The link is what is replaced, never the source it points to.
      {"-o a symbolic link to the source", "ln -s prog.txt same.lst && \"$IRGA5_BIN\" -o same.lst prog.txt", 0, "",
       {"prog.txt", "same.lst"},
       [](const Scratch& s, const RunResult&) {
         EXPECT_FALSE(std::filesystem::is_symlink(s.path("same.lst")));
         EXPECT_EQ(text_of(s, "same.lst"), kListing);
       }},
      {"-o a hard link of the source", "ln prog.txt same.lst && \"$IRGA5_BIN\" -o same.lst prog.txt", 1,
       "irga5dis: файл листинга «same.lst» совпадает с исходным файлом «prog.txt»\n", {"prog.txt", "same.lst"},
       nullptr},
  };
}

TEST(Targets, WhatTheListingIsWrittenTo) {
  // Root may replace anything under /dev; the user 65534 may not.
  const bool root = geteuid() == 0;
  const bool can_drop = root && std::system("command -v setpriv >/dev/null 2>&1") == 0;
  const std::string as_nobody =
      can_drop ? "AS_NOBODY='setpriv --reuid=65534 --regid=65534 --clear-groups'; export AS_NOBODY;" : "";
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    if (c.system_name && root && !can_drop) continue;
    Scratch s;
    s.put("prog.txt", kProg);
    // The user 65534 reads prog.txt and may enter the directory.
    ASSERT_EQ(chmod(s.root().c_str(), 0711), 0);
    ASSERT_EQ(chmod(s.dir().c_str(), 0755), 0);
    const RunResult r = s.run("", "C.UTF-8", as_nobody, "/usr/bin:/bin", "exec /bin/sh -c " + quote(c.script));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(s.names(), c.names);
    EXPECT_EQ(text_of(s, "prog.txt"), kProg);
    if (c.check) c.check(s, r);
  }
}

// A file on tmpfs longer than the listing: replaced whole, no old tail.
TEST(Targets, LongerFileOnTmpfsIsReplacedWhole) {
  char tmpl[] = "/dev/shm/irga5dis-target-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) GTEST_SKIP() << "no /dev/shm here";
  close(fd);
  const std::string path = tmpl;
  write_file(path, std::string(100'000, 'x'));
  Scratch s;
  s.put("prog.txt", kProg);
  const RunResult r = s.run("", "C.UTF-8", "", "/usr/bin:/bin", "exec \"$IRGA5_BIN\" -o " + quote(path) + " prog.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(path), kListing);
  unlink(path.c_str());
  EXPECT_EQ(s.names(), std::vector<std::string>{"prog.txt"});
}

}  // namespace
}  // namespace irga5::testing
