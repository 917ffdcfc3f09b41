#include "disasm/code_cache.h"

#include "disasm/decode_loop.h"
#include "disasm/groups.h"

namespace irga5::disasm {

void CodeTable::fill(int code, CodeInfo& ci) {
  char digits[4];
  for (int k = 3, v = code; k >= 0; --k, v /= 10) digits[k] = static_cast<char>('0' + v % 10);
  const std::string_view cg(digits, 4);
  ci.known = true;
  ci.group = dispatch(cg.substr(0, 2), cg.substr(2, 2));
  const std::string_view ch = simvol(cg, cg.substr(0, 2));
  ci.simvol_len = static_cast<std::uint8_t>(ch.size());
  std::memcpy(ci.simvol, ch.data(), ch.size());
  if (ci.group == Group::single_byte) {
    Counters c;
    const std::size_t start = tails.size();
    std::string line;
    decode_one(cg, 0, c, line);  // "0      " + the tail
    tails += std::string_view(line).substr(7);
    ci.tail = static_cast<std::uint32_t>(start);
    ci.tail_len = static_cast<std::uint16_t>(tails.size() - start);
  }
  const Row* row = nullptr;
  if (ci.group == Group::prefix0400 || ci.group == Group::prefix041415)
    row = prefix04_row(cg);
  else if (ci.group == Group::group0911)
    row = group0911_row(cg);
  else if (ci.group == Group::group1315)
    row = group1315_row(cg);
  if (row != nullptr && WideRow::fits(*row) && rows.size() < CodeInfo::kNoRow) {
    ci.row = static_cast<std::uint8_t>(rows.size());
    rows.emplace_back(*row);
  }
}

SecondByteMemo::Text SecondByteMemo::get(Kind kind, int code2, const Fetch& f) {
  Entry& e = memo_[kind][static_cast<std::size_t>(code2)];
  if (e.state == Entry::unknown) {
    Mnemonic m;
    bool line = true;
    if (kind == bit_test)
      e.skip_target = bit_test_head(f, m);
    else
      line = decode_two_byte(kind == prefix0412 ? Group::prefix0412 : Group::prefix0413, f, m);
    e.state = line ? Entry::line : Entry::no_line;
    e.offset = static_cast<std::uint32_t>(texts_.size());
    e.size = static_cast<std::uint8_t>(m.size());
    texts_ += m.view();
  }
  if (e.state == Entry::no_line) return {{}, false};
  return {{texts_.data() + e.offset, e.size}, e.skip_target};
}

CodeTable& code_table() {
  thread_local CodeTable table;
  return table;
}

SecondByteMemo::Text second_byte_memo(SecondByteMemo::Kind kind, int code2, const Fetch& f) {
  thread_local SecondByteMemo memo;
  return memo.get(kind, code2, f);
}

}  // namespace irga5::disasm
