#pragma once
// Audible signals, sounded by SoX's `play` through the system shell. A
// missing player or sound device changes nothing in the run.

#include <string>

namespace irga5::console {

// The command that sounds one sine tone of `duration` seconds at `freq` Hz.
std::string tone_command(double duration, int freq);

// One low tone: the typed name does not exist.
void failure_tone(double duration, int freq);
// Two short high tones with a pause between: the listing is written.
void success_signal();

}  // namespace irga5::console
