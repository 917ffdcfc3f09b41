#include "console/run.h"
#include "console/usage.h"

// Without arguments: the dialogue. Arguments are only --help and --version.
int main(int argc, char** argv) {
  if (argc > 1) return irga5::console::command_line(argc, argv);
  return irga5::console::run();
}
