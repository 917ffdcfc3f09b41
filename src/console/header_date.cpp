#include "console/header_date.h"

#include <cstdio>
#include <ctime>

namespace irga5::console {

std::string header_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

}  // namespace irga5::console
