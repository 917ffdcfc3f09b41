#include "console/line_editor.h"

#include <histedit.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "io/wait.h"

// libedit's own file name completion. The library exports these, but the
// header that declares them (filecomplete.h) is not installed with it.
extern "C" {
// Completes the word before the cursor from the matches that
// `attempted_completion_function` returns, and lists them at a second Tab.
// The last argument holds flags; without FN_QUOTE_MATCH (1) a name is put
// in as it is, with no backslash before a space or a quote, and a name
// completed to the end gets what `app_func` returns for it after it.
int fn_complete2(EditLine* el, char* (*complete_func)(const char*, int),
                 char** (*attempted_completion_function)(const char*, int, int), const wchar_t* word_break,
                 const wchar_t* special_prefixes, const char* (*app_func)(const char*), std::size_t query_items,
                 int* completion_type, int* over, int* point, int* end, unsigned int flags);
// The names `entry` gives for `text`, after their longest common start.
char** completion_matches(const char* text, char* (*entry)(const char*, int));
// The file names that start with `text`, one per call, state 0 first.
char* fn_filename_completion_function(const char* text, int state);
}

namespace irga5::console {
namespace {

// libedit decodes the prompt and the keys typed with the C library's
// multibyte functions, in the current locale. The codec takes the C/POSIX
// locale's ASCII for UTF-8 (and falls back to UTF-8 for a codeset ICU does
// not know): there the console writes UTF-8 while the C library would
// reject every byte above 0x7F, and libedit would drop them from the line.
// For the time of editing, this thread then decodes as C.UTF-8 does.
class EditingLocale {
 public:
  explicit EditingLocale(const text::Codec& codec) {
    if (!codec.utf8()) return;  // opened from this very locale's codeset
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
    const locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base == locale_t{}) return;
    utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
    if (utf8_ == locale_t{}) {
      freelocale(base);  // not taken over by a failed newlocale; ASCII still edits
      return;
    }
    previous_ = uselocale(utf8_);
  }
  ~EditingLocale() {
    if (utf8_ == locale_t{}) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  EditingLocale(const EditingLocale&) = delete;
  EditingLocale& operator=(const EditingLocale&) = delete;

 private:
  locale_t utf8_{};
  locale_t previous_{};
};

// While libedit edits, the terminal neither echoes nor collects lines by
// itself. A signal that ends the program then would leave it so for the
// shell after it; one that stops it (Ctrl-Z) would leave it so for the shell
// in the meantime. The handlers below put back the terminal's modes from
// before the question first, then let the signal do what it did before: the
// program's own cleanup, or the default. A signal ignored stays ignored.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kEnding = std::size(kEndingSignals);

struct termios g_before;               // the terminal's modes before the question
struct sigaction g_previous[kEnding];  // what the ending signals did before
bool g_installed[kEnding];             // which of them have the handler below
struct sigaction g_previous_stop;      // what SIGTSTP did before
bool g_stop_installed = false;
struct sigaction g_previous_continue;  // what SIGCONT did before
bool g_continue_installed = false;
// Set when the program is continued (fg) while a question waits: the
// shell has written on the screen meanwhile, so the prompt and the line
// typed so far are drawn again before the next key is read.
volatile sig_atomic_t g_continued = 0;

extern "C" void note_continue(int) { g_continued = 1; }

extern "C" void restore_and_end(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_before);
  for (std::size_t i = 0; i < kEnding; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  // Blocked while this handler runs: delivered, as before, once it returns.
  raise(sig);
}

extern "C" void restore_and_stop(int) {
  const int saved_errno = errno;
  struct termios editing;
  const bool editing_known = tcgetattr(STDIN_FILENO, &editing) == 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_before);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
  // Continued (fg): editing goes on where it was.
  sigaction(SIGTSTP, &ours, nullptr);
  if (editing_known) tcsetattr(STDIN_FILENO, TCSANOW, &editing);
  errno = saved_errno;
}

class SignalGuard {
 public:
  SignalGuard() {
    if (tcgetattr(STDIN_FILENO, &g_before) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = restore_and_end;
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
    for (std::size_t i = 0; i < kEnding; ++i) {
      g_installed[i] = sigaction(kEndingSignals[i], nullptr, &g_previous[i]) == 0 &&
                       g_previous[i].sa_handler != SIG_IGN &&
                       sigaction(kEndingSignals[i], &sa, nullptr) == 0;
    }
    // Only a stop that would happen anyway: a shell without job control
    // ignores SIGTSTP, and a handler someone else set stays theirs.
    struct sigaction stop {};
    stop.sa_handler = restore_and_stop;
    stop.sa_flags = SA_RESTART;  // libedit's read goes on after the stop
    sigemptyset(&stop.sa_mask);
    g_stop_installed = sigaction(SIGTSTP, nullptr, &g_previous_stop) == 0 &&
                       g_previous_stop.sa_handler == SIG_DFL && sigaction(SIGTSTP, &stop, nullptr) == 0;
    // Continued after Ctrl-Z or a SIGSTOP: noted, for the key reader to
    // redraw. The wait for a key is a poll(), which a signal always ends.
    struct sigaction cont {};
    cont.sa_handler = note_continue;
    cont.sa_flags = SA_RESTART;
    sigemptyset(&cont.sa_mask);
    g_continued = 0;
    g_continue_installed = sigaction(SIGCONT, &cont, &g_previous_continue) == 0;
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < kEnding; ++i)
      if (g_installed[i]) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    if (g_stop_installed) sigaction(SIGTSTP, &g_previous_stop, nullptr);
    if (g_continue_installed) sigaction(SIGCONT, &g_previous_continue, nullptr);
    std::fill(std::begin(g_installed), std::end(g_installed), false);
    g_stop_installed = false;
    g_continue_installed = false;
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
};

// The prompt, bytes in the locale's encoding, is the client data.
char* show_prompt(EditLine* el) {
  void* prompt = nullptr;
  el_get(el, EL_CLIENTDATA, &prompt);
  return static_cast<std::string*>(prompt)->data();
}

// Reads the next key as libedit's own reader does, one byte at a time, so
// that whatever is typed after the line stays in the terminal for the next
// question; but it waits for the key in poll(), which a terminal handed
// over non-blocking needs (libedit would clear O_NONBLOCK on the open file
// it shares with the shell), and which a continue after Ctrl-Z interrupts,
// so that the prompt and the line are drawn again at once. Returns 1 with
// the character in `key`, 0 at the end of input, -1 on failure.
int read_key(EditLine* el, wchar_t* key) {
  char bytes[MB_LEN_MAX];
  std::size_t have = 0;
  for (;;) {
    if (g_continued != 0) {
      // From the start of the line: after fg the shell has left the cursor
      // on a fresh line; after a stop that no shell saw, the prompt is
      // drawn over itself.
      g_continued = 0;
      std::fputc('\r', stdout);
      el_set(el, EL_REFRESH);
    }
    if (const int err = io::wait_ready(STDIN_FILENO, POLLIN); err != 0) {
      if (err == EINTR) continue;
      errno = err;
      return -1;
    }
    char byte;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0) {
      if (errno == EINTR || io::would_block(errno)) continue;
      return -1;
    }
    if (n == 0) {
      *key = L'\0';
      return 0;
    }
    bytes[have++] = byte;
    // A byte that is no character in the locale is dropped; the last byte
    // of a spoilt sequence may begin the next character.
    for (;;) {
      std::mbstate_t state{};
      const std::size_t r = std::mbrtowc(key, bytes, have, &state);
      if (r == static_cast<std::size_t>(-2)) {
        if (have == sizeof bytes) have = 0;
        break;
      }
      if (r != static_cast<std::size_t>(-1)) return 1;
      if (have == 1) {
        have = 0;
        break;
      }
      bytes[0] = bytes[have - 1];
      have = 1;
    }
  }
}

// What follows a name completed to the end: "/" after a directory, so that
// the next Tab looks inside it; nothing after a file, whose name is the
// whole answer.
const char* name_suffix(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode) ? "/" : "";
}

// The length of the longest start of `name` that is whole characters in
// the locale.
std::size_t valid_start(const char* name) {
  const std::size_t size = std::strlen(name);
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < size) {
    wchar_t c;
    const std::size_t r = std::mbrtowc(&c, name + at, size - at, &state);
    if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2)) break;
    at += r;
  }
  return at;
}

// libedit puts a completion into the line as characters of the locale, and
// a name with bytes that are not (a file written under another encoding)
// would come back from that as nothing, after the word typed had been taken
// out: the line emptied. The common start of the names is therefore cut
// back to its whole characters, never shorter than what was typed. Where
// that cut loses part of the one name that fits, the name is listed beside
// the cut start instead of completed: no "/" then, and a second Tab shows
// it; the bell tells that nothing more could be put in.
char** file_name_matches(const char* text, int, int) {
  char** matches = completion_matches(text, fn_filename_completion_function);
  if (matches == nullptr) return nullptr;
  const std::size_t whole = std::strlen(matches[0]);
  const std::size_t keep = std::min(whole, std::max(valid_start(matches[0]), std::strlen(text)));
  if (keep == whole) return matches;
  if (matches[1] == nullptr) {
    // One name: [cut start, name, end].
    char** listed = static_cast<char**>(std::realloc(matches, 3 * sizeof(char*)));
    if (listed == nullptr || (listed[1] = strdup(listed[0])) == nullptr) {
      std::free(listed != nullptr ? listed[0] : matches[0]);
      std::free(listed != nullptr ? listed : matches);
      return nullptr;
    }
    listed[2] = nullptr;
    matches = listed;
  }
  matches[0][keep] = '\0';
  return matches;
}

// Tab at the file question. The whole line is one name, spaces and all,
// so no character breaks it into words. One name that fits is completed;
// several are completed as far as they agree, and a second Tab lists them.
unsigned char complete_file_name(EditLine* el, int) {
  static const wchar_t kNoBreak[] = L"";
  return static_cast<unsigned char>(fn_complete2(el, nullptr, file_name_matches, kNoBreak, nullptr, name_suffix,
                                                 100, nullptr, nullptr, nullptr, nullptr, 0));
}

// Ctrl-D: on an empty line the end of input, as the terminal makes it when
// it collects lines itself, and shown the same way: not at all (libedit's
// own em-delete-or-list would write "^D"). On a line with text it deletes
// the character under the cursor, and rings the bell at the line's end.
unsigned char end_or_delete(EditLine* el, int) {
  const LineInfoW* li = el_wline(el);
  if (li->buffer == li->lastchar) return CC_EOF;
  if (li->cursor == li->lastchar) return CC_ERROR;
  el_cursor(el, 1);
  el_deletestr(el, 1);
  return CC_REFRESH;
}

// libedit reports a terminal type that the terminal database lacks (it
// edits as on a dumb terminal then), and trouble with a key binding, on its
// error stream; standard error carries the program's own messages only.
class Discard {
 public:
  Discard() : file_(std::fopen("/dev/null", "w")) {}
  ~Discard() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Discard(const Discard&) = delete;
  Discard& operator=(const Discard&) = delete;
  FILE* file() const { return file_ != nullptr ? file_ : stderr; }

 private:
  FILE* file_;
};

}  // namespace

bool at_terminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

Edited edit_line(const text::Codec& codec, std::string_view prompt, Completion completion, std::size_t limit,
                 std::string& answer, int& err) {
  answer.clear();
  EditingLocale locale(codec);
  std::string shown(prompt);
  Discard diagnostics;
  struct termios before;
  const bool before_known = tcgetattr(STDIN_FILENO, &before) == 0;
  EditLine* el = el_init("irga5dis", stdin, stdout, diagnostics.file());
  if (el == nullptr) {
    err = errno != 0 ? errno : ENOMEM;
    return Edited::failed;
  }
  el_set(el, EL_CLIENTDATA, &shown);
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, &show_prompt);
  el_wset(el, EL_GETCFN, &read_key);
  // Functions are added with wide names: libedit keeps the names it is
  // given, and would never free the wide copies it makes of narrow ones.
  el_wset(el, EL_ADDFN, L"irga5-end-or-delete", L"End of input on an empty line, else delete", &end_or_delete);
  el_set(el, EL_BIND, "^D", "irga5-end-or-delete", static_cast<const char*>(nullptr));
  // At the yes/no question Tab stays as libedit's emacs keys have it: bound
  // to nothing, it rings the bell and leaves the line as it is.
  if (completion == Completion::file_names) {
    el_wset(el, EL_ADDFN, L"irga5-complete", L"Complete a file name", &complete_file_name);
    el_set(el, EL_BIND, "^I", "irga5-complete", static_cast<const char*>(nullptr));
  }

  int count = 0;
  const char* line = nullptr;
  {
    SignalGuard guard;
    errno = 0;
    line = el_gets(el, &count);
  }
  Edited outcome = Edited::given;
  if (line == nullptr) {
    if (count < 0) {
      err = errno != 0 ? errno : EIO;
      outcome = Edited::failed;
    } else {
      outcome = Edited::ended;
    }
  } else {
    answer.assign(line);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    if (answer.size() > limit) {
      answer.clear();
      outcome = Edited::too_long;
    }
  }
  // libedit's el_end() puts the terminal's modes back with TCSAFLUSH,
  // which throws away what has been typed and not yet read: the answer to
  // the next question, typed or pasted ahead. With editing switched off it
  // leaves the terminal alone, and the modes are put back here, keeping
  // what waits in the terminal.
  el_set(el, EL_EDITMODE, 0);
  el_end(el);
  if (before_known) tcsetattr(STDIN_FILENO, TCSADRAIN, &before);
  return outcome;
}

}  // namespace irga5::console
