#pragma once
// What the listing says of a branch's target that no listed instruction
// begins: the note on the branch's line and the words of its line in the
// cross-reference, one row for each verdict.

#include <cstdint>
#include <string_view>

#include "disasm/branches.h"
#include "disasm/render.h"

namespace irga5::disasm {

struct VerdictWords {
  std::string_view note;  // on the branch's line, after "  ; "
  std::string_view xref;  // in the cross-reference, where the instruction would stand
  bool address = false;   // followed by the address of the instruction the target is inside
};

inline constexpr VerdictWords kVerdictWords[] = {
    {{}, {}, false},  // Verdict::ok: the instruction itself is shown
    {"переход внутрь двухбайтовой команды по адресу ", "внутри двухбайтовой команды по адресу ", true},
    {"переход на байт без строки листинга", "байт без строки листинга", false},
    {"переход до начала программы", "до начала программы", false},
    {"переход за конец программы", "за концом программы", false},
};
static_assert(std::size(kVerdictWords) == static_cast<std::size_t>(Verdict::past_end) + 1);

enum class Wording : std::uint8_t { note, xref };

// Writes the words of `br`'s verdict, the target's address in the
// listing's own addresses (base address `origin`) where they need it.
inline char* put_verdict(char* w, const Branch& br, std::int64_t origin, Wording wording) {
  const VerdictWords& words = kVerdictWords[static_cast<std::size_t>(br.verdict)];
  w = render_detail::put_str(w, wording == Wording::note ? words.note : words.xref);
  if (words.address) w = render_detail::put_int(w, br.to() - 1 + origin);
  return w;
}

}  // namespace irga5::disasm
