#pragma once
// The dialogue: greeting, instructions, directory listing, the question for
// the source file, then the listing and the closing words.

namespace irga5::console {

// Runs the whole dialogue on the process's standard streams, in the current
// directory; `sound`: whether the tones are sounded; `output_closed`:
// standard output was closed at start, which is reported at the end.
// Returns the exit status.
int run_dialogue(bool sound, bool output_closed);

}  // namespace irga5::console
