#pragma once
// The date in the listing's header: today's local date, or, for listings
// that must come out the same on any day, the day that SOURCE_DATE_EPOCH
// names (a decimal count of seconds since 1970-01-01 00:00 UTC).

#include <string>

namespace irga5::console {

// False when SOURCE_DATE_EPOCH is set but is not a count of seconds that
// gives a four-digit year; `value` then holds what it is set to.
bool source_date_epoch_valid(std::string& value);

// DD.MM.YYYY: the UTC day of SOURCE_DATE_EPOCH when that is set and valid,
// else today's local date.
std::string header_date();

}  // namespace irga5::console
