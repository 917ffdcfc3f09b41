#pragma once
// The command line of irga5asm, the assembler: one source in, the program
// in the simulator's text format out, as compilers are run from scripts.

namespace irga5::console {

// Runs the assembler for the command line `argv`. Returns the exit status:
// 0 when the program was written, 1 for errors in the source or a failed
// read or write, 2 for a command line it cannot use.
int asm_command_line(int argc, char** argv);

}  // namespace irga5::console
