#pragma once
// The command line. The program is a dialogue and takes no arguments; it
// answers only --help and --version, as GNU programs do.

namespace irga5::console {

// Handles a command line that has arguments (argc > 1): prints the usage
// text for --help or the version for --version on standard output, in the
// locale's encoding, and returns 0 (1 when standard output cannot be
// written). Any other argument is refused with one line on standard error
// and exit status 2; nothing is read and no file is touched.
int command_line(int argc, char** argv);

}  // namespace irga5::console
