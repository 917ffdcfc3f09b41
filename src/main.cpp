/*
 * Hands the arguments to command_line(), whose result becomes the exit status.
 */
#include "console/command_line.h"

int main(int argc, char** argv) { return irga5::console::command_line(argc, argv); }
