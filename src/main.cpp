#include <malloc.h>

#include "console/command_line.h"

int main(int argc, char** argv) {
  // The threads of a run share one arena of the allocator: the blocks of
  // text and digits that pass from one thread to another are freed by the
  // thread that took them, and with an arena for each thread, each would
  // keep what it was given back. One arena keeps the memory of a run
  // bounded.
  mallopt(M_ARENA_MAX, 1);
  return irga5::console::command_line(argc, argv);
}
