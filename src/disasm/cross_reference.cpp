#include "disasm/cross_reference.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"

namespace irga5::disasm {
namespace {

using render_detail::append_int;
using render_detail::put_int;

// The address column for a target, which may lie below zero: the number
// and the listing's padding.
char* put_address(char* w, std::int64_t address) {
  char* end = put_int(w, address);
  const auto digits = static_cast<std::size_t>(end - w);
  const std::size_t width = address_width(digits);
  std::memset(end, ' ', width - digits);
  return w + width;
}

char* put_str(char* w, std::string_view s) {
  std::memcpy(w, s.data(), s.size());
  return w + s.size();
}

}  // namespace

bool CrossReference::put(std::string& out, std::size_t piece) {
  if (done_) return false;
  const std::vector<Branch>& list = b_.list;
  if (!begun_) {
    order_.resize(list.size());
    std::iota(order_.begin(), order_.end(), 0u);
    // The list is in address order, so an index that is lower is a branch
    // at a lower address.
    std::sort(order_.begin(), order_.end(), [&list](std::uint32_t x, std::uint32_t y) {
      return list[x].to() != list[y].to() ? list[x].to() < list[y].to() : x < y;
    });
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
  std::size_t& i = next_;
  const std::size_t piece_end = out.size() + piece;
  while (i < order_.size()) {
    if (out.size() + static_cast<std::size_t>(w - batch) >= piece_end) break;
    room(kLineRoom);
    const Branch& first = list[order_[i]];
    ++targets_;
    if (first.verdict != Verdict::ok) ++bad_targets_;
    w = put_address(w, first.to() + origin_);
    switch (first.verdict) {
      case Verdict::ok: {
        const Fetch f = fetch_at({first.code, first.code_size}, 0, first.to() + origin_);
        const Decoded d = decode(f);
        const Operands op = d.single_byte ? Operands{{}, {}, f.printaddress} : Operands{f.B2, f.A2, f.printaddress};
        w = put_text(w, *d.row, op);
        break;
      }
      case Verdict::inside:
        w = put_str(w, "внутри двухбайтовой команды по адресу ");
        w = put_int(w, first.to() - 1 + origin_);
        break;
      case Verdict::no_line:
        w = put_str(w, "байт без строки листинга");
        break;
      case Verdict::before_start:
        w = put_str(w, "до начала программы");
        break;
      case Verdict::past_end:
        w = put_str(w, "за концом программы");
        break;
    }
    w = put_str(w, "  <- ");
    const std::int64_t to = first.to();
    for (bool more = false; i < order_.size() && list[order_[i]].to() == to; ++i, more = true) {
      room(kFromRoom);
      if (more) w = put_str(w, ", ");
      const Branch& br = list[order_[i]];
      w = put_int(w, static_cast<std::int64_t>(br.from) + origin_);
      if (br.verdict != Verdict::ok) ++bad_branches_;
    }
    *w++ = '\n';
  }
  out.append(batch, static_cast<std::size_t>(w - batch));
  if (i < order_.size()) return true;
  out += "Переходов: ";
  append_int(out, static_cast<std::int64_t>(list.size()));
  out += ", из них с ошибочным адресом: ";
  append_int(out, static_cast<std::int64_t>(bad_branches_));
  out += ". Адресов перехода: ";
  append_int(out, static_cast<std::int64_t>(targets_));
  out += ", из них ошибочных: ";
  append_int(out, static_cast<std::int64_t>(bad_targets_));
  out += ".\n";
  order_ = {};
  done_ = true;
  return false;
}

}  // namespace irga5::disasm
