#include "disasm/view_listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "disasm/listing.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"

namespace irga5::disasm {
namespace {

// Terminal colours (SGR) that read on dark and on light backgrounds: no
// white, no yellow, nothing that only differs in brightness from the text.
constexpr std::string_view kColour[] = {
    "\x1b[0;36m",    // Part::address: cyan
    "\x1b[0;32m",    // Part::chars: green
    "\x1b[0;90m",    // Part::codes: grey
    "\x1b[0;1m",     // Part::mnemonic: bold
    "\x1b[0;1;35m",  // Part::target: bold magenta
    "\x1b[0m",       // Part::end
};
constexpr std::string_view kUnsupportedColour = "\x1b[0;1;31m";  // bold red
constexpr std::string_view kArrowColour = "\x1b[0;34m";          // blue
constexpr std::string_view kNoteColour = "\x1b[0;31m";           // red
constexpr std::string_view kReset = "\x1b[0m";

// Room for one line of the view: the plain line, the margin (three bytes a
// cell in UTF-8), the colours and the note.
constexpr std::size_t kViewLineRoom = kLineRoom + 3 * (Branches::kMaxColumns + 3) + 16 * 12 + 256;

using render_detail::append_int;
using render_detail::put_int;
using render_detail::put_str;

// The colours of a line; a line without them is painted with NoPaint.
struct Painter {
  bool unsupported = false;  // the machine's "Unsupported command"
  char* operator()(char* w, Part part) const {
    if (part == Part::mnemonic && unsupported) return put_str(w, kUnsupportedColour);
    return put_str(w, kColour[static_cast<std::size_t>(part)]);
  }
};

bool is_unsupported(const Row& row) { return row.plain && row.before.view() == kUnsupported; }

// The cells of the margin.
enum Cell { blank, vertical, top, bottom, self, horizontal, cross, head };
// Each glyph is copied as four bytes, of which the first `size` count.
struct Glyph {
  char bytes[4];
  std::size_t size;
};
constexpr Glyph kAsciiCells[] = {{" ", 1}, {"|", 1}, {"/", 1}, {"\\", 1}, {"@", 1}, {"-", 1}, {"+", 1}, {">", 1}};
constexpr Glyph kBoxCells[] = {{" ", 1}, {"│", 3}, {"╭", 3}, {"╰", 3}, {"↻", 3}, {"─", 3}, {"┼", 3}, {">", 1}};

// The line of an arrow's upper end: the branch or its target, whichever comes first.
std::int64_t arrow_top(const Branch& br) { return std::min<std::int64_t>(br.to(), static_cast<std::int64_t>(br.from)); }

}  // namespace

ViewListing::ViewListing(const ViewOptions& opts, const Branches& branches, std::size_t piece)
    : opts_(opts), b_(branches), lines_(opts_, branches), xref_(branches, opts.origin), ahead_(opts.origin, piece) {}

void ViewListing::Lines::seek(std::uint64_t at) {
  s_ = State();
  if (!opts_.checks()) return;
  const std::vector<Branch>& list = b_.list;
  s_.next_note = static_cast<std::size_t>(
      std::lower_bound(list.begin(), list.end(), at, [](const Branch& br, std::uint64_t a) { return br.from < a; }) -
      list.begin());
  find_note(at);
  // The arrows begun before `at`: those that reach it are drawn from its
  // line on. None is longer than a branch reaches.
  const std::vector<std::uint32_t>& drawn = b_.drawn;
  const auto top = static_cast<std::int64_t>(at);
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(drawn.begin(), drawn.end(), top,
                       [&list](std::uint32_t d, std::int64_t t) { return arrow_top(list[d]) < t; }) -
      drawn.begin());
  s_.next_drawn = i;
  while (i > 0 && arrow_top(list[drawn[i - 1]]) >= top - BranchCollector::kReach - 2) --i;
  for (; i < s_.next_drawn; ++i) {
    const Branch& br = list[drawn[i]];
    s_.live[br.column] = {arrow_top(br), std::max<std::int64_t>(br.to(), static_cast<std::int64_t>(br.from)), br.to(),
                          true};
  }
  // The first line draws its margin afresh.
  s_.next_end = std::numeric_limits<std::int64_t>::min();
}

// Finds the first branch with a note at or after the address `after`,
// looking from the last one found.
void ViewListing::Lines::find_note(std::uint64_t after) {
  const std::vector<Branch>& list = b_.list;
  std::size_t& next = s_.next_note;
  while (next < list.size() && (list[next].from < after || list[next].verdict == Verdict::ok)) ++next;
  s_.note_at = next < list.size() ? list[next].from : std::numeric_limits<std::uint64_t>::max();
}

void ViewListing::push(std::string_view digits, std::string& out) {
  sum_.push(digits);
  push_lines(digits, out);
}

void ViewListing::push_lines(std::string_view digits, std::string& out) {
  out_ = &out;
  ahead_.push(*this, digits);
  lines_.flush(out);
}

std::size_t ViewListing::walk_lines(Lines& lines, std::string_view window, bool at_end, Counters& c,
                                    std::string& out, std::vector<Mark>* marks, std::size_t base) {
  if (marks != nullptr) {
    return opts_.color ? lines.walk<true, true>(window, at_end, c, out, marks, base)
                       : lines.walk<false, true>(window, at_end, c, out, marks, base);
  }
  return opts_.color ? lines.walk<true, false>(window, at_end, c, out, marks, base)
                     : lines.walk<false, false>(window, at_end, c, out, marks, base);
}

// About the bytes of listing text a digit gives, margin and notes included.
constexpr std::size_t kTextPerDigit = 8;

// Every piece is walked with Lines of its own, which stand at its start
// as a walk from the program's start would: the margin and the note of a
// line depend only on its address.
std::size_t ViewListing::walk_piece(Piece& piece, std::string_view digits, bool at_end, Counters& c) {
  if (!piece.lines) piece.lines = std::make_unique<Lines>(opts_, b_);
  Lines& lines = *piece.lines;
  piece.first = c.addressbyte;
  piece.head.clear();
  piece.text.clear();
  // Room for the lines at once, a little over what they take: the text
  // that comes back from the writer is often an empty one.
  piece.text.reserve(kTextPerDigit * digits.size());
  piece.marks.clear();
  lines.seek(c.addressbyte);
  // The lines of the first instructions are marked: the head's, and the
  // text's up to the most the walks are followed for a meeting. Each
  // walk goes over the instructions whose whole fetch window lies in the
  // digits it is given, and the next one goes on from there.
  constexpr std::size_t kHeadDigits = 8 * kHead + 4;
  constexpr std::size_t kMarked = 8 * WalkAhead<ViewListing>::kMaxSteps + 4;
  std::size_t used = walk_lines(lines, digits.substr(0, kHeadDigits), at_end && digits.size() <= kHeadDigits, c,
                                piece.head, &piece.marks);
  lines.flush(piece.head);
  if (digits.size() > kHeadDigits) {
    used += walk_lines(lines, digits.substr(used, kMarked - used), at_end && digits.size() <= kMarked, c, piece.text,
                       &piece.marks, piece.head.size());
    if (digits.size() > kMarked) used += walk_lines(lines, digits.substr(used), at_end, c, piece.text);
  }
  lines.flush(piece.text);
  return used;
}

std::size_t ViewListing::walk_here(std::string_view window, bool at_end, Counters& c) {
  lines_.seek(c.addressbyte);
  return walk_lines(lines_, window, at_end, c, *out_);
}

namespace {

template <class Marks>
auto mark_at(Marks& marks, std::uint64_t byte) {
  const auto m = std::lower_bound(marks.begin(), marks.end(), byte,
                                  [](const auto& mark, std::uint64_t a) { return mark.addressbyte < a; });
  return m != marks.end() && m->addressbyte == byte ? m : marks.end();
}

}  // namespace

bool ViewListing::meets(const Piece& piece, std::uint64_t byte) const {
  return mark_at(piece.marks, byte) != piece.marks.end();
}

void ViewListing::take(Piece& piece, const Counters& at) {
  std::string& out = *out_;
  lines_.flush(out);
  const std::size_t from = at.addressbyte == piece.first ? 0 : mark_at(piece.marks, at.addressbyte)->offset;
  const std::string_view head = piece.head;
  std::size_t text_from = 0;
  if (from <= head.size()) {
    out.append(head.substr(from));
  } else {
    text_from = from - head.size();
  }
  if (hand_ && hand_err_ == 0 && (hand_err_ = hand_()) == 0) {
    piece.text.erase(0, text_from);
    std::swap(out, piece.text);
  } else {
    out.append(std::string_view(piece.text).substr(text_from));
  }
}

void ViewListing::Lines::flush(std::string& out) {
  out.append(batch_, static_cast<std::size_t>(w_ - batch_));
  w_ = batch_;
}

// Performance-critical: runs once per instruction of the program. What
// changes from line to line is kept in locals while the loop runs: the
// lines are written through a char pointer, which could alias the members,
// so that they would be stored and loaded again for every line.
template <bool colour, bool marking>
std::size_t ViewListing::Lines::walk(std::string_view window, bool at_end, Counters& counters, std::string& out,
                                     std::vector<Mark>* marks, std::size_t base) {
  using Paint = std::conditional_t<colour, Painter, NoPaint>;
  const bool jumps = opts_.jumps;
  Counters c = counters;
  char* w = w_;
  // The address column is counted on from the last instruction's, as the
  // plain listing's is: after the line is written, so that the column is
  // not read back at once after a byte of it is changed. Where the walk
  // did not come from there (it begins), it is made afresh.
  AddressColumn address = address_;
  std::uint64_t address_at = address_at_;
  std::uint64_t note_at = s_.note_at;
  std::int64_t next_end = s_.next_end;
  const std::size_t n = window.size();
  std::size_t pos = 0;
  while (pos < n && (at_end || n - pos >= 8)) {
    const Fetch f = fetch_at(window, pos, static_cast<std::int64_t>(c.printaddress));
    const Decoded d = decode(f);
    const std::uint64_t addressbyte = c.addressbyte;
    const unsigned bytes = d.single_byte ? 1 : 2;
    advance(c, bytes);
    pos += 4 * bytes;
    const auto printed = static_cast<std::uint64_t>(f.printaddress);
    if (printed != address_at) [[unlikely]] address = AddressColumn(printed);
    address_at = printed + bytes;
    if constexpr (marking) marks->push_back({addressbyte, base + out.size() + static_cast<std::size_t>(w - batch_)});
    if (d.row == nullptr) {
      address.step(bytes);
      continue;
    }
    if (w > batch_ + kBatch - kViewLineRoom) {
      out.append(batch_, static_cast<std::size_t>(w - batch_));
      w = batch_;
    }
    const auto at = static_cast<std::int64_t>(addressbyte);
    if (jumps) {
      // Most lines only have arrows passing by: their margin is the one
      // kept from the last line where an arrow began or ended.
      if (at < next_end) {
        std::memcpy(w, s_.passing, kPassingRoom);
        w += s_.passing_size;
      } else {
        w = put_margin_ends(w, at);
        next_end = s_.next_end;
      }
    }
    Paint paint;
    if constexpr (colour) paint.unsupported = is_unsupported(*d.row);
    w = put_line(w, address, d, f, paint);
    address.step(bytes);
    if (addressbyte >= note_at) {
      if (addressbyte == note_at) {
        w = put_note(w - 1, b_.list[s_.next_note]);  // before the line end
        *w++ = '\n';
      }
      find_note(addressbyte + 1);
      note_at = s_.note_at;
    }
  }
  w_ = w;
  address_ = address;
  address_at_ = address_at;
  counters = c;
  return std::min(pos, n);
}

// The margin of a line where an arrow begins or ends: one cell for each
// column of arrows, an arrow's upper end as a corner that opens downwards,
// its lower end as one that opens upwards, its lines between as a
// vertical; from the leftmost end on this line a horizontal runs to the
// line, crossing the verticals it passes, and ends in a head where this
// line is a target. Then keeps the margin of the lines after it, up to the
// next end of an arrow.
char* ViewListing::Lines::put_margin_ends(char* w, std::int64_t at) {
  while (s_.next_drawn < b_.drawn.size()) {
    const Branch& br = b_.list[b_.drawn[s_.next_drawn]];
    const std::int64_t lo = arrow_top(br);
    if (lo > at) break;
    s_.live[br.column] = {lo, std::max<std::int64_t>(br.to(), static_cast<std::int64_t>(br.from)), br.to(), true};
    ++s_.next_drawn;
  }
  Cell cells[Branches::kMaxColumns + 2];
  const int n = b_.columns;
  int first_end = -1;
  bool target = false;
  for (int c = 0; c < n; ++c) {
    const Live& a = s_.live[c];
    Cell cell = blank;
    if (a.on && a.lo <= at && at <= a.hi) {
      cell = a.lo == a.hi ? self : at == a.lo ? top : at == a.hi ? bottom : vertical;
      if (cell != vertical) {
        if (first_end < 0) first_end = c;
        if (a.to == at) target = true;
      }
    }
    cells[c] = cell;
  }
  cells[n] = cells[n + 1] = blank;
  if (first_end >= 0) {
    for (int c = first_end + 1; c < n; ++c) {
      if (cells[c] == blank) cells[c] = horizontal;
      else if (cells[c] == vertical) cells[c] = cross;
    }
    cells[n] = horizontal;
    cells[n + 1] = target ? head : horizontal;
  }
  for (int c = 0; c < n; ++c) {
    if (s_.live[c].on && s_.live[c].hi <= at) s_.live[c].on = false;
  }
  const Glyph* glyph = opts_.ascii ? kAsciiCells : kBoxCells;
  const auto put_cells = [&](char* p) {
    if (opts_.color) p = put_str(p, kArrowColour);
    for (int c = 0; c < n + 2; ++c) {
      std::memcpy(p, glyph[cells[c]].bytes, 4);
      p += glyph[cells[c]].size;
    }
    if (opts_.color) p = put_str(p, kReset);
    *p++ = ' ';
    return p;
  };
  w = put_cells(w);

  // The lines after this one, up to the next end: the verticals of the
  // arrows still drawn.
  s_.next_end = s_.next_drawn < b_.drawn.size() ? arrow_top(b_.list[b_.drawn[s_.next_drawn]]) : std::numeric_limits<std::int64_t>::max();
  for (int c = 0; c < n; ++c) {
    cells[c] = s_.live[c].on ? vertical : blank;
    if (s_.live[c].on) s_.next_end = std::min(s_.next_end, s_.live[c].hi);
  }
  cells[n] = cells[n + 1] = blank;
  s_.passing_size = static_cast<std::size_t>(put_cells(s_.passing) - s_.passing);
  return w;
}

// The note on a branch whose target is no listed instruction, in the
// program's own addresses.
char* ViewListing::Lines::put_note(char* w, const Branch& br) const {
  if (opts_.color) w = put_str(w, kNoteColour);
  w = put_str(w, "  ; ");
  switch (br.verdict) {
    case Verdict::ok:
      break;
    case Verdict::inside:
      w = put_str(w, "переход внутрь двухбайтовой команды по адресу ");
      w = put_int(w, br.to() - 1 + static_cast<std::int64_t>(opts_.origin));
      break;
    case Verdict::no_line:
      w = put_str(w, "переход на байт без строки листинга");
      break;
    case Verdict::before_start:
      w = put_str(w, "переход до начала программы");
      break;
    case Verdict::past_end:
      w = put_str(w, "переход за конец программы");
      break;
  }
  if (opts_.color) w = put_str(w, kReset);
  return w;
}

void ViewListing::finish_lines(std::string& out) {
  out_ = &out;
  ahead_.finish(*this);
  lines_.flush(out);
  // The checksum lines, as the plain listing ends.
  put_checksum_lines(out, sum_);
  if (opts_.jumps && b_.left_out != 0) {
    out += "Стрелок не показано: ";
    append_int(out, static_cast<std::int64_t>(b_.left_out));
    out += " (в поле стрелок не больше ";
    append_int(out, Branches::kMaxColumns);
    out += " столбцов)\n";
  }
}

void ViewListing::finish(std::string& out) {
  finish_lines(out);
  while (put_xref(out)) {
  }
}

bool ViewListing::put_xref(std::string& out) { return opts_.xref && xref_.put(out); }

}  // namespace irga5::disasm
