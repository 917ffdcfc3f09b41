#include "disasm/cross_reference.h"

#include <algorithm>
#include <numeric>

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
void append_address(std::string& out, std::int64_t address) {
  char buf[32];
  char* w = put_int(buf, address);
  const auto digits = static_cast<std::size_t>(w - buf);
  out.append(buf, digits);
  out.append(address_width(digits) - digits, ' ');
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
  std::size_t& i = next_;
  const std::size_t piece_end = out.size() + piece;
  while (i < order_.size()) {
    if (out.size() >= piece_end) return true;
    const Branch& first = list[order_[i]];
    ++targets_;
    if (first.verdict != Verdict::ok) ++bad_targets_;
    append_address(out, first.to() + origin_);
    switch (first.verdict) {
      case Verdict::ok: {
        const Fetch f = fetch_at({first.code, first.code_size}, 0, first.to() + origin_);
        const Decoded d = decode(f);
        Mnemonic text;
        const Operands op = d.single_byte ? Operands{{}, {}, f.printaddress} : Operands{f.B2, f.A2, f.printaddress};
        text.end_at(put_text(text.data(), *d.row, op));
        out += text.view();
        break;
      }
      case Verdict::inside:
        out += "внутри двухбайтовой команды по адресу ";
        append_int(out, first.to() - 1 + origin_);
        break;
      case Verdict::no_line:
        out += "байт без строки листинга";
        break;
      case Verdict::before_start:
        out += "до начала программы";
        break;
      case Verdict::past_end:
        out += "за концом программы";
        break;
    }
    out += "  <- ";
    const std::int64_t to = first.to();
    for (bool more = false; i < order_.size() && list[order_[i]].to() == to; ++i, more = true) {
      if (more) out += ", ";
      const Branch& br = list[order_[i]];
      append_int(out, static_cast<std::int64_t>(br.from) + origin_);
      if (br.verdict != Verdict::ok) ++bad_branches_;
    }
    out += '\n';
  }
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
