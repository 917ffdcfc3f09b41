#include "disasm/cross_reference.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <utility>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"
#include "disasm/verdict_words.h"

namespace irga5::disasm {
namespace {

using render_detail::append_int;
using render_detail::put_int;
using render_detail::put_str;

// The address column for a target, which may lie below zero: the number
// and the listing's padding.
char* put_address(char* w, std::int64_t address) {
  char* end = put_int(w, address);
  const auto digits = static_cast<std::size_t>(end - w);
  const std::size_t width = address_width(digits);
  std::memset(end, ' ', width - digits);
  return w + width;
}

// The same for an address with a name: the number, the name, and the
// padding up to the column, or two blanks where the name reaches past it.
char* put_address(char* w, std::int64_t address, const std::string& name) {
  char* const start = w;
  char* end = put_int(w, address);
  const std::size_t width = address_width(static_cast<std::size_t>(end - w));
  end = put_name(end, name);
  const auto used = static_cast<std::size_t>(end - start);
  const std::size_t blanks = used + 2 <= width ? width - used : 2;
  std::memset(end, ' ', blanks);
  return end + blanks;
}

}  // namespace

bool CrossReference::put(std::string& out) {
  if (done_) return false;
  const std::pmr::vector<Branch>& list = b_.list;
  if (!begun_) {
    out += "\nПерекрёстные ссылки: адрес перехода, что там, откуда переходят\n";
    begun_ = true;
  }
  // The lines are assembled in a batch and appended to `out` in large
  // pieces; a line has room for its address, its instruction and a note,
  // and then for each branch that reaches it.
  constexpr std::size_t kBatch = 1 << 14;
  constexpr std::size_t kLineRoom = 32 + Mnemonic::kCapacity + 128;
  constexpr std::size_t kFromRoom = 32;
  char batch[kBatch];
  char* w = batch;
  const auto room = [&](std::size_t bytes) {
    if (w + bytes > batch + kBatch) {
      out.append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
    }
  };
  // By the target, then by the place in the list, which is in address
  // order: a lower place is a branch at a lower address.
  const auto by_target = [&list](std::size_t i, WindowSort::Item& item) {
    item = {list[i].to(), static_cast<std::uint32_t>(i)};
    return true;
  };
  for (std::size_t lines_of = 0; lines_of < kPieceBranches;) {
    if (at_ == ready_.size()) {
      ready_ = in_order_.next(list, by_target);
      at_ = 0;
      if (ready_.empty()) break;
    }
    // The branches that share a target are side by side among those ready.
    const std::int64_t to = ready_[at_].first;
    const Branch& first = list[ready_[at_].second];
    // The target's address, and the instruction there or why there is none.
    const auto put_head = [&](char* p) {
      if (const std::string* name = name_of(names_, to + origin_)) {
        p = put_address(p, to + origin_, *name);
      } else {
        p = put_address(p, to + origin_);
      }
      if (first.verdict == Verdict::ok) {
        const Fetch f = fetch_at({first.code, first.code_size}, 0, to + origin_);
        const Decoded d = decode(f);
        const Operands op = d.single_byte ? Operands{{}, {}, f.printaddress} : Operands{f.B2, f.A2, f.printaddress};
        return put_text(p, *d.row, op);
      }
      return put_verdict(p, first, origin_, Wording::xref, names_);
    };
    const std::size_t head_room = names_ == nullptr ? kLineRoom : kLineRoom + names_room(names_, first, origin_);
    char* head = w;
    if (head_room <= kBatch) [[likely]] {
      room(head_room);
      head = w;
    } else {
      // Names longer than the batch: the line's head is made on its own.
      room(kBatch);
      long_head_.resize(head_room);
      head = long_head_.data();
    }
    char* const head_end = put_head(head);
    if (head == w) [[likely]] {
      w = head_end;
    } else {
      out.append(head, static_cast<std::size_t>(head_end - head));
    }
    if (first.verdict != Verdict::ok) ++bad_targets_;
    ++targets_;
    w = put_str(w, "  <- ");
    for (bool more = false; at_ < ready_.size() && ready_[at_].first == to; more = true, ++at_, ++lines_of) {
      const Branch& br = list[ready_[at_].second];
      if (br.verdict != Verdict::ok) ++bad_branches_;
      room(kFromRoom);
      if (more) w = put_str(w, ", ");
      w = put_int(w, static_cast<std::int64_t>(br.from) + origin_);
    }
    *w++ = '\n';
  }
  out.append(batch, static_cast<std::size_t>(w - batch));
  if (!ready_.empty()) return true;
  out += "Переходов: ";
  append_int(out, static_cast<std::int64_t>(list.size()));
  out += ", из них с ошибочным адресом: ";
  append_int(out, static_cast<std::int64_t>(bad_branches_));
  out += ". Адресов перехода: ";
  append_int(out, static_cast<std::int64_t>(targets_));
  out += ", из них ошибочных: ";
  append_int(out, static_cast<std::int64_t>(bad_targets_));
  out += ".\n";
  done_ = true;
  return false;
}

}  // namespace irga5::disasm
