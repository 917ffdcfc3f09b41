#include "console/tones.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace irga5::console {
namespace {

constexpr const char* kSuccessTone = "play --no-show-progress --null --channels 1 synth 0.05 sine 1600.000000";
constexpr const char* kPause = "sleep 0.1";

// Hands a fixed command text to /bin/sh and waits for it to end. Its exit
// status does not matter: the run goes on the same without sound. The
// console has written out its text before.
void run_command(const char* command) {
  const int status = std::system(command);
  (void)status;
}

// The command that sounds one sine tone of `duration` seconds at `freq` Hz.
std::string tone_command(double duration, int freq) {
  char seconds[32];
  auto [end, ec] = std::to_chars(seconds, seconds + sizeof seconds, duration);  // shortest form: 0.05
  (void)ec;
  char hertz[64];  // six decimals, whatever the locale's decimal separator
  auto [hend, hec] = std::to_chars(hertz, hertz + sizeof hertz, static_cast<double>(freq),
                                   std::chars_format::fixed, 6);
  (void)hec;
  return "play --no-show-progress --null --channels 1 synth " + std::string(seconds, end) + " sine " +
         std::string(hertz, hend);
}

}  // namespace

void failure_tone(double duration, int freq) { run_command(tone_command(duration, freq).c_str()); }

void success_signal() {
  run_command(kSuccessTone);
  run_command(kPause);
  run_command(kSuccessTone);
}

}  // namespace irga5::console
