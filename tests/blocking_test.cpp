// Descriptors that make the program wait: a FIFO whose writer comes late,
// and standard streams that a parent hands over non-blocking while the other
// end is not ready yet. Each case opens the window the same way: the test
// holds its end back until the program is seen waiting in the kernel (in
// open() for the FIFO, in poll() for a non-blocking stream), and only then
// writes or reads. A program that does not wait has ended by that moment,
// with whatever it made of nothing, and the case fails.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "run_harness.h"

namespace irga5::testing {
namespace {

// The program started on descriptors of the test's choosing, in a scratch
// directory, with the tone stubs first on PATH.
class Child {
 public:
  Child(const Scratch& s, const std::vector<std::string>& args, int in, int out, int err) {
    pid_ = fork();
    if (pid_ != 0) return;
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(s.dir().c_str()) != 0) _exit(127);
    const std::string path = "PATH=" + s.stubs().string() + ":/usr/bin:/bin";
    const char* envp[] = {path.c_str(), "LC_ALL=C.UTF-8", "HOME=/nonexistent", nullptr};
    std::vector<const char*> argv = {IRGA5_BINARY};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execve(IRGA5_BINARY, const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp));
    _exit(127);
  }
  ~Child() {
    if (running()) kill(pid_, SIGKILL);
    status();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // True once the program sits in one of `calls` (system call numbers);
  // false when it ends first, or after ten seconds.
  bool waits_in(std::initializer_list<long> calls) {
    // Any of its threads: the source may be read on one while another
    // waits for the digits.
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (int i = 0; i < 1000 && running(); ++i) {
      std::error_code ec;
      for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        const std::string now = read_file(task.path() / "syscall");  // "running", or the call and its arguments
        if (!now.empty() && now[0] >= '0' && now[0] <= '9') {
          const long call = std::stol(now);
          for (const long c : calls)
            if (c == call) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The exit status, once the program has ended; -1 while it runs.
  bool running() {
    if (status_ >= 0) return false;
    int w = 0;
    if (waitpid(pid_, &w, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    return false;
  }
  int status() {
    if (status_ < 0) {
      int w = 0;
      if (waitpid(pid_, &w, 0) == pid_) status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The system calls in which the program waits for a descriptor.
const std::initializer_list<long> kPoll = {SYS_poll, SYS_ppoll};
const std::initializer_list<long> kOpen = {SYS_open, SYS_openat};

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (r >= 0) close(r);
    r = -1;
  }
  void close_write() {
    if (w >= 0) close(w);
    w = -1;
  }
};

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string read_to_end(int fd) {
  std::string all;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buf, static_cast<std::size_t>(n));
  }
}

bool write_whole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The two ways of running: the questions answered on standard input, or the
// source named on the command line.
enum class Mode { dialogue, command_line };

const char* name(Mode m) { return m == Mode::dialogue ? "dialogue" : "command line"; }

// A FIFO source, named or reached through a symbolic link, is read as cat
// reads it: the open waits for a writer, and the listing holds all that
// the writer wrote, in two pieces with the program waiting in between.
TEST(Blocking, FifoSourceWaitsForItsWriter) {
  struct Case {
    Mode mode;
    const char* typed;  // the name the program is given
  };
  const Case cases[] = {
      {Mode::command_line, "ff.txt"},
      {Mode::command_line, "link.txt"},
      {Mode::dialogue, "ff.txt"},
      {Mode::dialogue, "link.txt"},
  };
  // One case; an assertion that fails ends only its own case.
  const auto one = [](const Case& c) {
    SCOPED_TRACE(std::string(name(c.mode)) + ", " + c.typed);
    Scratch s;
    ASSERT_EQ(mkfifo(s.path("ff.txt").c_str(), 0644), 0);
    std::filesystem::create_symlink("ff.txt", s.path("link.txt"));
    const std::string typed = c.typed;
    const bool dialogue = c.mode == Mode::dialogue;
    write_file(s.root() / "answers", dialogue ? "n\n" + typed + "\n" : "");
    const int in = open((s.root() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open((s.root() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child run(s, dialogue ? std::vector<std::string>{"--no-sound"} : std::vector<std::string>{typed}, in, out, out);
    close(in);
    close(out);

    ASSERT_TRUE(run.waits_in(kOpen)) << "ended without a writer, status " << run.status() << "\n"
                                     << read_file(s.root() / "out");
    // The program holds the reading end: a writer that does not wait gets in.
    const int writer = open(s.path("ff.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    ASSERT_TRUE(write_whole(writer, "0600\n0400\n"));
    EXPECT_TRUE(run.waits_in({SYS_read})) << "ended before the rest, status " << run.status();
    ASSERT_TRUE(write_whole(writer, "0501\n0512\n"));
    close(writer);

    EXPECT_EQ(run.status(), 0) << read_file(s.root() / "out");
    const std::string base = typed.substr(0, typed.find('.'));
    EXPECT_EQ(s.get(base + ".diz"), header(typed) + kProgLines);
  };
  for (const Case& c : cases) one(c);
}

// A program with no listing but on its terminal, and a source of `lines`
// code groups: large enough to fill a pipe many times over.
std::string big_source(int lines) {
  std::string src;
  for (int i = 0; i < lines; ++i) src += i % 3 == 0 ? "0400\n" : "0600\n";
  return src;
}

// Standard streams handed over non-blocking, their other end late: the run
// waits in poll() and ends as it would on blocking ones, for the answers,
// the console, FILE "-" and "-o -".
TEST(Blocking, NonBlockingStandardStreamsAreWaitedOut) {
  enum class Late { input, output };
  struct Case {
    const char* what;
    Mode mode;
    std::vector<std::string> args;
    Late late;         // the stream whose other end comes late; the program's end is non-blocking
    std::string input;  // what standard input carries
    std::string listing;  // the file that holds the listing; empty: standard output
  };
  const std::string big = big_source(30000);
  const Case cases[] = {
      {"answers late", Mode::dialogue, {"--no-sound"}, Late::input, "n\nprog.txt\n", "prog.diz"},
      {"console read late", Mode::dialogue, {"--no-sound"}, Late::output, "Д\nprog.txt\n", "prog.diz"},
      {"FILE - late", Mode::command_line, {"-o", "-", "-"}, Late::input, kProg, ""},
      {"-o - read late", Mode::command_line, {"-o", "-", "big.txt"}, Late::output, "", ""},
  };
  const auto one = [&big](const Case& c) {
    SCOPED_TRACE(std::string(name(c.mode)) + ": " + c.what);
    Scratch s;
    s.put("prog.txt", kProg);
    s.put("big.txt", big);
    // The console of a dialogue is short: names enough in the directory
    // listing, and the smallest pipe, make it fill the pipe.
    for (int i = 0; i < 100; ++i) s.put("file-with-a-name-long-enough-to-fill-a-line-" + std::to_string(i), "");
    Pipe in, out;
    ASSERT_GE(fcntl(out.w, F_SETPIPE_SZ, 4096), 0);
    set_nonblocking(c.late == Late::input ? in.r : out.w);
    const int err = open((s.root() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child run(s, c.args, in.r, out.w, err);
    close(err);
    in.close_read();
    out.close_write();

    std::string got;
    if (c.late == Late::input) {
      std::thread drain([&] { got = read_to_end(out.r); });
      EXPECT_TRUE(run.waits_in(kPoll)) << "did not wait for its input, status " << run.status();
      EXPECT_TRUE(write_whole(in.w, c.input));
      in.close_write();
      drain.join();
    } else {
      EXPECT_TRUE(write_whole(in.w, c.input));
      in.close_write();
      EXPECT_TRUE(run.waits_in(kPoll)) << "did not wait for its reader, status " << run.status();
      got = read_to_end(out.r);
    }

    EXPECT_EQ(run.status(), 0) << read_file(s.root() / "err");
    EXPECT_EQ(read_file(s.root() / "err"), "");
    if (c.listing.empty()) {
      // The whole listing, as the same run on blocking descriptors writes it.
      const RunResult plain = s.run(c.input, "C.UTF-8", "", "/usr/bin:/bin", "exec \"$IRGA5_BIN\"" + words(c.args));
      ASSERT_EQ(plain.status, 0) << plain.err;
      EXPECT_EQ(got.size(), plain.out.size());
      EXPECT_TRUE(got == plain.out) << "the listing differs from the one written without waiting";
    } else {
      EXPECT_EQ(s.get(c.listing), header("prog.txt") + kProgLines);
      EXPECT_NE(got.find("Операция завершена успешно."), std::string::npos) << got;
    }
  };
  for (const Case& c : cases) one(c);
}

}  // namespace
}  // namespace irga5::testing
