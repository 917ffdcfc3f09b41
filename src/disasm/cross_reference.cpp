#include "disasm/cross_reference.h"

#include <algorithm>
#include <cstring>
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

}  // namespace

void CrossReference::begin() {
  const std::vector<Branch>& list = b_.list;
  // Sorted by a key of their own, not through the list: the target, then
  // the place in the list, which is in address order, so that a lower
  // place is a branch at a lower address.
  std::vector<std::pair<std::int64_t, std::uint32_t>> keys(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keys[i] = {list[i].to(), static_cast<std::uint32_t>(i)};
  std::sort(keys.begin(), keys.end());
  order_.resize(list.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order_[i] = keys[i].second;
  keys = {};
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const Branch& br = list[order_[i]];
    if (br.verdict != Verdict::ok) ++bad_branches_;
    if (i == 0 || br.to() != list[order_[i - 1]].to()) {
      ++targets_;
      if (br.verdict != Verdict::ok) ++bad_targets_;
    }
  }
  pieces_ = std::max<std::size_t>(1, (order_.size() + kPieceBranches - 1) / kPieceBranches);
  begun_ = true;
}

std::size_t CrossReference::piece_start(std::size_t k) const {
  const std::vector<Branch>& list = b_.list;
  std::size_t at = std::min(k * kPieceBranches, order_.size());
  while (at != 0 && at < order_.size() && list[order_[at]].to() == list[order_[at - 1]].to()) ++at;
  return at;
}

void CrossReference::put_piece(std::size_t k, std::string& out) const {
  const std::vector<Branch>& list = b_.list;
  if (k == 0) out += "\nПерекрёстные ссылки: адрес перехода, что там, откуда переходят\n";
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
  const std::size_t end = piece_start(k + 1);
  for (std::size_t i = piece_start(k); i < end;) {
    room(kLineRoom);
    const Branch& first = list[order_[i]];
    w = put_address(w, first.to() + origin_);
    if (first.verdict == Verdict::ok) {
      const Fetch f = fetch_at({first.code, first.code_size}, 0, first.to() + origin_);
      const Decoded d = decode(f);
      const Operands op = d.single_byte ? Operands{{}, {}, f.printaddress} : Operands{f.B2, f.A2, f.printaddress};
      w = put_text(w, *d.row, op);
    } else {
      w = put_verdict(w, first, origin_, Wording::xref);
    }
    w = put_str(w, "  <- ");
    const std::int64_t to = first.to();
    for (bool more = false; i < end && list[order_[i]].to() == to; ++i, more = true) {
      room(kFromRoom);
      if (more) w = put_str(w, ", ");
      w = put_int(w, static_cast<std::int64_t>(list[order_[i]].from) + origin_);
    }
    *w++ = '\n';
  }
  out.append(batch, static_cast<std::size_t>(w - batch));
  if (k + 1 != pieces_) return;
  out += "Переходов: ";
  append_int(out, static_cast<std::int64_t>(list.size()));
  out += ", из них с ошибочным адресом: ";
  append_int(out, static_cast<std::int64_t>(bad_branches_));
  out += ". Адресов перехода: ";
  append_int(out, static_cast<std::int64_t>(targets_));
  out += ", из них ошибочных: ";
  append_int(out, static_cast<std::int64_t>(bad_targets_));
  out += ".\n";
}

bool CrossReference::put(std::string& out) {
  if (!begun_) begin();
  if (next_ == pieces_) return false;
  put_piece(next_++, out);
  return next_ != pieces_;
}

}  // namespace irga5::disasm
