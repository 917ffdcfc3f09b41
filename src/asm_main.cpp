/*
 * Passes the arguments unchanged to asm_command_line, whose result becomes the exit status.
 */
#include "console/asm_command_line.h"

int main(int argc, char** argv) { return irga5::console::asm_command_line(argc, argv); }
