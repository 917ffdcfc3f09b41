/*
 * Words getopt_long's failures and other unusable command lines as one-line errors with status 2,
 * and reports a failed answer on standard output after its flush.
 */
#include "console/options.h"

#include <getopt.h>

#include "io/failure.h"

namespace irga5::console {

int usage_error(Console& con, const std::string& problem) {
  con.error(problem + "; см. " + std::string(program_name()) + " --help");
  return 2;
}

std::string option_name(const std::string& arg) {
  if (arg.starts_with("--")) return arg.substr(0, arg.find('='));
  std::string name = "-";
  name += static_cast<char>(optopt);
  return name;
}

int option_error(Console& con, int c, const std::string& arg) {
  if (c == ':') return usage_error(con, "опции " + con.quote(option_name(arg)) + " нужен аргумент");
  // '?' covers two cases: getopt_long leaves optopt at 0 for an unknown long option, but stores
  // the option's own val when a known one that takes no argument got "=value".
  if (arg.starts_with("--") && optopt != 0)
    return usage_error(con, "опции " + con.quote(option_name(arg)) + " не нужен аргумент");
  return usage_error(con, "неизвестная опция " + con.quote(option_name(arg)));
}

int answer(Console& con, std::string_view text) {
  con.text(text);
  con.flush();
  if (const int err = con.output_error()) {
    con.report({io::IoFailure::Op::write, io::IoFailure::Object::standard_output, {}, err});
    return 1;
  }
  return 0;
}

}  // namespace irga5::console
