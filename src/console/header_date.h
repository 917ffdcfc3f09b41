#pragma once
// The date in the listing's header.

#include <string>

namespace irga5::console {

// Today's local date as DD.MM.YYYY.
std::string header_date();

}  // namespace irga5::console
