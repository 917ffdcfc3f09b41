#pragma once
// The command line. Without files the program is the dialogue; with files
// it makes their listings and says nothing on success, as a tool in a
// script does. --help and --version answer and exit, as GNU programs do.

namespace irga5::console {

// Runs the program for the command line `argv`. Returns the exit status:
// 0 when every listing was made (and after the dialogue's refusal of a
// missing name), 1 when any was not, 2 for a command line it cannot use.
int command_line(int argc, char** argv);

}  // namespace irga5::console
