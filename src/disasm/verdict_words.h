#pragma once
// What the listing says of a branch's target that no listed instruction
// begins: the note on the branch's line and the words of its line in the
// cross-reference, one row for each verdict.

#include <cstdint>
#include <string>
#include <string_view>

#include "disasm/branches.h"
#include "disasm/render.h"
#include "disasm/view_options.h"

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

// The name that stands for `address` (in the listing's own addresses): the
// first the user gave it; null when `names` is null or gives it none.
inline const std::string* name_of(const SymbolNames* names, std::int64_t address) {
  if (names == nullptr) return nullptr;
  const auto it = names->find(address);
  return it == names->end() || it->second.empty() ? nullptr : &it->second.front();
}

// The address the words of `br`'s verdict end in (that of the instruction
// its target is inside), in the listing's own addresses; false when they
// end in none.
inline bool verdict_address(const Branch& br, std::int64_t origin, std::int64_t& address) {
  address = br.to() - 1 + origin;
  return kVerdictWords[static_cast<std::size_t>(br.verdict)].address;
}

// Writes " (NAME)", which follows the number of a named address.
inline char* put_name(char* w, const std::string& name) {
  w = render_detail::put_str(w, " (");
  w = render_detail::put_str(w, name);
  *w++ = ')';
  return w;
}

// The bytes the names beside `br`'s target and beside its verdict's address
// take, with their " ()"; 0 when neither has a name.
inline std::size_t names_room(const SymbolNames* names, const Branch& br, std::int64_t origin) {
  if (names == nullptr) return 0;
  std::size_t room = 0;
  if (const std::string* name = name_of(names, br.to() + origin)) room += name->size() + 3;
  std::int64_t address = 0;
  if (verdict_address(br, origin, address))
    if (const std::string* name = name_of(names, address)) room += name->size() + 3;
  return room;
}

// Writes the words of `br`'s verdict, the target's address in the
// listing's own addresses (base address `origin`) where they need it, and
// that address's name from `names` beside it, when it has one. The caller
// leaves room for the name (verdict_address() tells which address it is).
inline char* put_verdict(char* w, const Branch& br, std::int64_t origin, Wording wording,
                         const SymbolNames* names = nullptr) {
  const VerdictWords& words = kVerdictWords[static_cast<std::size_t>(br.verdict)];
  w = render_detail::put_str(w, wording == Wording::note ? words.note : words.xref);
  if (words.address) {
    const std::int64_t address = br.to() - 1 + origin;
    w = render_detail::put_int(w, address);
    if (const std::string* name = name_of(names, address)) w = put_name(w, *name);
  }
  return w;
}

}  // namespace irga5::disasm
