#pragma once
// The tones of the dialogue, sounded by SoX's `play` through the system
// shell. A missing player or sound device changes nothing in the run.

namespace irga5::console {

// One low tone: the typed name does not exist.
void failure_tone(double duration, int freq);
// Two short high tones with a pause between: the listing is written.
void success_signal();

}  // namespace irga5::console
