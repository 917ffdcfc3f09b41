/*
 * Both calls run decode_some on the same counters, so the read position carries on from one piece
 * to the next.
 */
#include "disasm/lister.h"

namespace irga5::disasm {

void Lister::push(std::string_view digits, std::string& out) {
  held_.push(digits, [&](std::string_view window, bool at_end) { return decode_some(window, at_end, counters_, out); });
}

void Lister::finish(std::string& out) {
  held_.finish([&](std::string_view window, bool at_end) { return decode_some(window, at_end, counters_, out); });
}

}  // namespace irga5::disasm
