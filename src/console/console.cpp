#include "console/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace irga5::console {

void Console::text(std::string_view utf8) {
  if (codec_.utf8()) {
    raw(utf8);
    return;
  }
  scratch_.clear();
  codec_.encode(utf8, scratch_);
  raw(scratch_);
}

void Console::raw(std::string_view bytes) {
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void Console::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

bool Console::ask(std::string_view prompt_utf8, std::string& answer) {
  text(prompt_utf8);
  flush();
  answer.clear();
  char* line = nullptr;
  std::size_t cap = 0;
  const ssize_t n = getline(&line, &cap, stdin);
  if (n > 0) answer.assign(line, static_cast<std::size_t>(n));
  std::free(line);
  if (n <= 0) {
    // Input ended before anything was typed: close the prompt's line.
    raw("\n");
    flush();
    return false;
  }
  if (!answer.empty() && answer.back() == '\n') {
    answer.pop_back();
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  }
  return true;
}

void Console::error(std::string_view what_utf8, std::string_view name, int err) {
  std::fflush(stdout);
  std::string msg = codec_.encode("irga5dis: ");
  codec_.encode(what_utf8, msg);
  codec_.encode(" «", msg);
  msg += name;
  codec_.encode("»: ", msg);
  msg += std::strerror(err);  // already in the locale's encoding
  msg += '\n';
  std::fwrite(msg.data(), 1, msg.size(), stderr);
  std::fflush(stderr);
}

}  // namespace irga5::console
