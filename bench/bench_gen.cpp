// Writes a source of N mixed code groups, one per line, to standard output:
// the input of bench/run.sh.
//
//   bench_gen 2000000 > prog.txt

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mix.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s GROUPS\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long groups = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "%s: not a number: %s\n", argv[0], argv[1]);
    return 2;
  }
  irga5::bench::Mix mix;
  std::string out = "Benchmark program of " + std::to_string(groups) + " code groups\n";
  for (unsigned long long made = 0; made < groups;) {
    made += mix.next(out, static_cast<std::size_t>(groups - made), '\n');
    if (out.size() >= (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
