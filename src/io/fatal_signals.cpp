#include "io/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace irga5::io {
namespace {

// Hidden names registered for removal from a signal handler. The strings
// are not touched while registered, so their characters may be read there.
constexpr int kSlots = 4;
const char* volatile g_pending[kSlots] = {};

extern "C" void remove_names_and_die(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    const char* p = g_pending[i];
    if (p != nullptr) unlink(p);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int register_name(const char* path) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_pending[i] == nullptr) {
      g_pending[i] = path;
      return i;
    }
  }
  return -1;
}

void unregister_name(int& slot) {
  if (slot >= 0) g_pending[slot] = nullptr;
  slot = -1;
}

void install_cleanup_handlers() {
  struct sigaction sa {};
  sa.sa_handler = remove_names_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    // A signal ignored by whoever started the program (nohup, a background
    // job of a script, trap '') stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace irga5::io
