#include "disasm/view_listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "disasm/listing.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"
#include "disasm/verdict_words.h"
#include "disasm/walk.h"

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

// Room for a note without names: its colours, its words and two numbers.
constexpr std::size_t kNoteRoom = 256;

// Room for one line of the view: the plain line, the margin (three bytes a
// cell in UTF-8), the colours and a note without names.
constexpr std::size_t kViewLineRoom = kLineRoom + 3 * (Branches::kMaxColumns + 3) + 16 * 12 + kNoteRoom;

// Lines are assembled in a batch on the stack and appended to the output
// in large pieces.
constexpr std::size_t kBatch = 1 << 15;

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

ViewListing::ViewListing(const ViewOptions& opts, const Branches& branches)
    : opts_(opts), b_(branches), xref_(branches, opts.origin, opts.names), address_(opts.origin) {
  counters_.bazovyjadres = counters_.printaddress = opts.origin;
  if (opts_.checks()) find_note(0);
}

// Finds the first branch with a note at or after the address `after`,
// looking from the last one found: a branch whose target is no listed
// instruction, or, with the user's names, one whose target has a name.
void ViewListing::find_note(std::uint64_t after) {
  const std::pmr::vector<Branch>& list = b_.list;
  std::size_t& next = next_note_;
  if (opts_.names != nullptr) [[unlikely]] {
    const auto origin = static_cast<std::int64_t>(opts_.origin);
    const auto noted = [&](const Branch& br) {
      return br.verdict != Verdict::ok || name_of(opts_.names, br.to() + origin) != nullptr;
    };
    while (next < list.size() && (list[next].from < after || !noted(list[next]))) ++next;
    note_at_ = next < list.size() ? list[next].from : std::numeric_limits<std::uint64_t>::max();
    return;
  }
  while (next < list.size() && (list[next].from < after || list[next].verdict == Verdict::ok)) ++next;
  note_at_ = next < list.size() ? list[next].from : std::numeric_limits<std::uint64_t>::max();
}

// The line of every instruction that has one, with its margin and its
// note. What changes from line to line is kept here, in the walk's local
// copy, and the rest in the ViewListing.
// Performance-critical: runs once per instruction of the program.
template <class Paint>
struct ViewListing::Line {
  ViewListing* v;
  char* w;
  char* batch;
  std::string* out;
  AddressColumn address;
  std::uint64_t note_at;
  std::int64_t next_end;

  void operator()(const Fetch& f, const Decoded& d, std::uint64_t addressbyte) {
    const unsigned bytes = d.single_byte ? 1 : 2;
    if (d.row == nullptr) {
      address.step(bytes);
      return;
    }
    if (w > batch + kBatch - kViewLineRoom) [[unlikely]] {
      out->append(batch, static_cast<std::size_t>(w - batch));
      w = batch;
    }
    const auto at = static_cast<std::int64_t>(addressbyte);
    if (v->opts_.jumps) {
      // Most lines only have arrows passing by: their margin is the one
      // kept from the last line where an arrow began or ended.
      if (at < next_end) {
        std::memcpy(w, v->passing_, kPassingRoom);
        w += v->passing_size_;
      } else {
        w = v->put_margin_ends(w, at);
        next_end = v->next_end_;
      }
    }
    Paint paint;
    if constexpr (!std::is_same_v<Paint, NoPaint>) paint.unsupported = is_unsupported(*d.row);
    w = put_line(w, address, d, f, paint);
    address.step(bytes);
    if (addressbyte >= note_at) {
      if (addressbyte == note_at) {
        const Branch& br = v->b_.list[v->next_note_];
        if (v->opts_.names == nullptr) [[likely]] {
          w = v->put_note(w - 1, br);  // before the line end
          *w++ = '\n';
        } else {
          w = v->end_with_named_note(w, batch, *out, br);
        }
      }
      v->find_note(addressbyte + 1);
      note_at = v->note_at_;
    }
  }
};

std::size_t ViewListing::walk(std::string_view window, bool at_end, std::string& out) {
  char batch[kBatch];
  const auto walk_with = [&](auto line) {
    const std::size_t used = disasm::walk(window, at_end, counters_, line);
    out.append(batch, static_cast<std::size_t>(line.w - batch));
    address_ = line.address;
    next_end_ = line.next_end;
    return used;
  };
  if (opts_.color) return walk_with(Line<Painter>{this, batch, batch, &out, address_, note_at_, next_end_});
  return walk_with(Line<NoPaint>{this, batch, batch, &out, address_, note_at_, next_end_});
}

void ViewListing::push(std::string_view digits, std::string& out) {
  sum_.push(digits);
  held_.push(digits, [&](std::string_view window, bool at_end) { return walk(window, at_end, out); });
}

// The margin of a line where an arrow begins or ends: one cell for each
// column of arrows, an arrow's upper end as a corner that opens downwards,
// its lower end as one that opens upwards, its lines between as a
// vertical; from the leftmost end on this line a horizontal runs to the
// line, crossing the verticals it passes, and ends in a head where this
// line is a target. Then keeps the margin of the lines after it, up to the
// next end of an arrow.
char* ViewListing::put_margin_ends(char* w, std::int64_t at) {
  while (next_drawn_ < b_.drawn.size()) {
    const Branch& br = b_.list[b_.drawn[next_drawn_]];
    const std::int64_t lo = arrow_top(br);
    if (lo > at) break;
    live_[br.column] = {lo, std::max<std::int64_t>(br.to(), static_cast<std::int64_t>(br.from)), br.to(), true};
    ++next_drawn_;
  }
  // Every column is worked out the same way, with no branch on what it
  // holds: the arrows of a busy program begin and end on most lines.
  // The cells of this line, and of the lines after it up to the next end
  // of an arrow: the verticals of the arrows still drawn.
  Cell cells[Branches::kMaxColumns + 2];
  Cell passing[Branches::kMaxColumns + 2];
  const int n = b_.columns;
  int first_end = n;
  bool target = false;
  next_end_ = next_drawn_ < b_.drawn.size() ? arrow_top(b_.list[b_.drawn[next_drawn_]])
                                            : std::numeric_limits<std::int64_t>::max();
  for (int c = 0; c < n; ++c) {
    Live& a = live_[c];
    const bool inside = a.on & (a.lo <= at) & (at <= a.hi);
    // vertical, top, bottom, or self where the arrow begins and ends here.
    const int cell = -static_cast<int>(inside) & (vertical + (at == a.lo) + 2 * (at == a.hi));
    const bool end = cell >= top;
    first_end = end && first_end == n ? c : first_end;
    target = target || (end && a.to == at);
    cells[c] = static_cast<Cell>(cell);
    a.on = a.on & (a.hi > at);
    passing[c] = static_cast<Cell>(a.on * vertical);
    const std::int64_t off = static_cast<std::int64_t>(a.on) - 1;  // all ones for a column without an arrow
    next_end_ = std::min(next_end_, (a.hi & ~off) | (std::numeric_limits<std::int64_t>::max() & off));
  }
  cells[n] = cells[n + 1] = blank;
  passing[n] = passing[n + 1] = blank;
  if (first_end < n) {
    // From the leftmost end on, a horizontal runs to the line.
    constexpr Cell kCrossed[] = {horizontal, cross, top, bottom, self, horizontal, cross, head};
    for (int c = first_end + 1; c < n; ++c) cells[c] = kCrossed[cells[c]];
    cells[n] = horizontal;
    cells[n + 1] = target ? head : horizontal;
  }
  const Glyph* glyph = opts_.ascii ? kAsciiCells : kBoxCells;
  const auto put_cells = [&](char* p, const Cell* cells) {
    if (opts_.color) p = put_str(p, kArrowColour);
    for (int c = 0; c < n + 2; ++c) {
      std::memcpy(p, glyph[cells[c]].bytes, 4);
      p += glyph[cells[c]].size;
    }
    if (opts_.color) p = put_str(p, kReset);
    *p++ = ' ';
    return p;
  };
  w = put_cells(w, cells);
  passing_size_ = static_cast<std::size_t>(put_cells(passing_, passing) - passing_);
  return w;
}

// The note on a branch whose target is no listed instruction, in the
// program's own addresses.
char* ViewListing::put_note(char* w, const Branch& br) const {
  if (opts_.color) w = put_str(w, kNoteColour);
  w = put_str(w, "  ; ");
  w = put_verdict(w, br, static_cast<std::int64_t>(opts_.origin), Wording::note);
  if (opts_.color) w = put_str(w, kReset);
  return w;
}

// The note on a branch with the user's names: when its target has a name,
// the target's number and the name ("1002 (loop)"); then what is wrong
// with the target when no listed instruction begins there, the address
// its words end in named too. The note of a named target that is an
// instruction is painted as a target, not as a fault. There is room for
// kNoteRoom and names_room() bytes.
char* ViewListing::put_named_note(char* w, const Branch& br) const {
  const auto origin = static_cast<std::int64_t>(opts_.origin);
  const bool fault = br.verdict != Verdict::ok;
  if (opts_.color) w = put_str(w, fault ? kNoteColour : kColour[static_cast<std::size_t>(Part::target)]);
  w = put_str(w, "  ; ");
  if (const std::string* name = name_of(opts_.names, br.to() + origin)) {
    w = put_int(w, br.to() + origin);
    w = put_name(w, *name);
    if (fault) w = put_str(w, ": ");
  }
  if (fault) w = put_verdict(w, br, origin, Wording::note, opts_.names);
  if (opts_.color) w = put_str(w, kReset);
  return w;
}

// Puts the note of `br`, with the user's names, before the line end at
// w[-1] in the batch of lines that begins at `batch`, and the line end
// after it. Returns the end of the batch.
char* ViewListing::end_with_named_note(char* w, char* batch, std::string& out, const Branch& br) const {
  char* end = w - 1;
  const std::size_t room = kNoteRoom + names_room(opts_.names, br, static_cast<std::int64_t>(opts_.origin));
  if (room > static_cast<std::size_t>(batch + kBatch - end)) [[unlikely]] {
    // Names too long for what is left of the batch: the line so far goes
    // out, then the note made on its own.
    out.append(batch, static_cast<std::size_t>(end - batch));
    std::string note(room, '\0');
    note.resize(static_cast<std::size_t>(put_named_note(note.data(), br) - note.data()));
    out.append(note);
    end = batch;
  } else {
    end = put_named_note(end, br);
  }
  *end++ = '\n';
  return end;
}

void ViewListing::finish_lines(std::string& out) {
  held_.finish([&](std::string_view window, bool at_end) { return walk(window, at_end, out); });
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
