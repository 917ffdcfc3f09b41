#include "console/header_date.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

namespace irga5::console {
namespace {

// The last second of the year 9999: later days have a five-digit year.
constexpr long long kLastSecond = 253402300799LL;

// The value of SOURCE_DATE_EPOCH: nullopt when it is not set, -1 when it is
// not a count of seconds.
std::optional<long long> source_date_epoch(std::string* value = nullptr) {
  const char* env = std::getenv("SOURCE_DATE_EPOCH");
  if (env == nullptr) return std::nullopt;
  const std::string_view s(env);
  if (value != nullptr) *value = s;
  long long seconds = -1;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
  // Digits only: no sign, no blank, no fraction.
  if (s.empty() || s.front() < '0' || s.front() > '9' || ec != std::errc() || end != s.data() + s.size() ||
      seconds > kLastSecond)
    return -1;
  return seconds;
}

}  // namespace

bool source_date_epoch_valid(std::string& value) {
  const std::optional<long long> seconds = source_date_epoch(&value);
  return !seconds || *seconds >= 0;
}

std::string header_date() {
  std::tm tm{};
  const std::optional<long long> seconds = source_date_epoch();
  if (seconds && *seconds >= 0) {
    const auto t = static_cast<std::time_t>(*seconds);
    gmtime_r(&t, &tm);
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &tm);
  }
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

}  // namespace irga5::console
