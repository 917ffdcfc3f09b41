// The decode loop and the checksums on arbitrary digit strings.
//
// The first input byte picks how the rest becomes a digit string:
//   byte % 3 == 0  the bytes as they are (any bytes, not only digits; a line
//                  feed is turned into "?" so that a listing line can only be
//                  broken by the decoder itself);
//   byte % 3 == 1  each byte a tetrad "00" to "15" (well-formed groups), the
//                  last byte's low bits cutting 0-3 digits off the end;
//   byte % 3 == 2  each byte one digit "0" to "9".
// and (byte / 3) % 8 picks the byte address the string starts at: 0 for
// half of the values, else just below 1000, 10000, 100000 or 2^32, so that
// lines with addresses of every width turn up in short inputs. The Lister,
// which starts at 0, is compared with decode_loop's listing of the same
// string.
//
// Invariants, on the listing read back line by line against the digits:
//  - every line is: the address in decimal; spaces up to the eighth
//    character (two for addresses of five or more digits); the character
//    column, two characters each of one code point (a byte whose high
//    tetrad is "02" to "07" shows its character, every other byte "."; the
//    second is "." on a single-byte line); a space; the code group found at
//    four times the address in the digit string; a space; the next code
//    group, or four spaces on a single-byte line; a space; a non-empty text;
//    a line end;
//  - a line is single-byte exactly when its first byte's high tetrad is a
//    single-byte one, and a two-byte line's first byte is one that some
//    group claims;
//  - addresses grow: the next line is at the previous one plus 1 (single
//    byte) or plus 2, plus 2 for every pair skipped in between, and no
//    skipped first byte (nor one after the last line) is a single-byte one,
//    since those always give a line;
//  - the listing of the whole string equals the listing streamed through
//    the Lister in chunks of any size (as the program reads "tmpfile"), and
//    after every chunk the Lister has written the line of every instruction
//    whose eight-digit fetch window has come, and no other;
//  - the checksum lines carry the sum computed here digit by digit, the
//    second line exactly when the string ends in the complete group "0512",
//    and the same lines come from pushing the digits in chunks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/charset_table.h"
#include "disasm/decode_loop.h"
#include "disasm/lister.h"
#include "disasm/listing.h"
#include "fuzz_util.h"

namespace {

using namespace irga5;

std::string_view piece(std::string_view s, std::uint64_t pos, std::size_t n) {
  return pos >= s.size() ? std::string_view() : s.substr(static_cast<std::size_t>(pos), n);
}

bool is_tetrad_text(std::string_view t) {
  return t.size() == 2 && ((t[0] == '0' && t[1] >= '0' && t[1] <= '9') || (t[0] == '1' && t[1] >= '0' && t[1] <= '5'));
}

bool claimed_two_byte(std::string_view cmd1) {
  const std::string_view b1 = cmd1.substr(0, 2), a1 = piece(cmd1, 2, 2);
  if (b1 == "04" || b1 == "09" || b1 == "10" || b1 == "11") return is_tetrad_text(a1);
  return b1 == "13" || b1 == "14" || b1 == "15";
}

bool one_code_point(std::string_view s) {
  char32_t c;
  const std::size_t len = fuzz::utf8_next(s, 0, c);
  return len != 0 && len == s.size() && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

std::string_view expected_char(std::string_view group) {
  const std::string_view high = piece(group, 0, 2), low = piece(group, 2, 2);
  if (high.size() != 2 || high[0] != '0' || high[1] < '2' || high[1] > '7' || !is_tetrad_text(low)) return ".";
  const std::string_view c = disasm::tabsimvol[high[1] - '2'][std::stoul(std::string(low))];
  FUZZ_CHECK(one_code_point(c), c);
  return c;
}

bool is_single_byte_text(std::string_view b1) {
  for (std::string_view high : {"00", "01", "02", "03", "05", "06", "07", "08", "12"})
    if (b1 == high) return true;
  return false;
}

bool starts_single_byte(std::string_view digits, std::uint64_t byte_offset) {
  return is_single_byte_text(piece(piece(digits, byte_offset * 4, 4), 0, 2));
}

// Walks the listing of `digits`, which start at byte address `base`, and
// checks every line (see the top).
void check_listing(std::string_view digits, std::uint64_t base, std::string_view listing, bool ascii_digits) {
  std::uint64_t next = base;  // the byte address the previous line leads to
  std::size_t p = 0;
  const auto expect = [&](std::string_view text, std::string_view line) {
    FUZZ_CHECK(listing.substr(p, text.size()) == text, line);
    p += text.size();
  };
  while (p < listing.size()) {
    const std::size_t eol = listing.find('\n', p);
    FUZZ_CHECK(eol != std::string_view::npos, listing.substr(p));
    const std::string_view line = listing.substr(p, eol - p + 1);
    const std::size_t line_start = p;

    // Address, then the padding.
    std::size_t q = p;
    std::uint64_t address = 0;
    while (q < eol && listing[q] >= '0' && listing[q] <= '9') address = address * 10 + (listing[q++] - '0');
    const std::size_t width = q - p;
    FUZZ_CHECK(width > 0 && width <= 19, line);
    FUZZ_CHECK(listing.substr(p, width) == std::to_string(address), line);  // no leading zeros
    p = q;
    expect(std::string(width < 5 ? 7 - width : 2, ' '), line);
    FUZZ_CHECK(width >= 5 || p - line_start == 7, line);  // the eighth character

    // Addresses only grow, by whole skipped pairs between lines.
    FUZZ_CHECK(address >= next && (address - next) % 2 == 0, line);
    for (std::uint64_t s = next; s < address; s += 2) FUZZ_CHECK(!starts_single_byte(digits, s - base), line);

    const std::uint64_t at = (address - base) * 4;  // where its digits are
    const std::string_view cmd1 = piece(digits, at, 4);
    FUZZ_CHECK(!cmd1.empty(), line);
    const bool single = is_single_byte_text(cmd1.substr(0, 2));
    if (single) {
      expect(expected_char(cmd1), line);
      expect(". ", line);
      expect(cmd1, line);
      expect("      ", line);
      next = address + 1;
    } else {
      FUZZ_CHECK(claimed_two_byte(cmd1), line);
      const std::string_view cmd2 = piece(digits, at + 4, 4);
      expect(expected_char(cmd1), line);
      expect(expected_char(cmd2), line);
      expect(" ", line);
      expect(cmd1, line);
      expect(" ", line);
      expect(cmd2, line);
      expect(" ", line);
      next = address + 2;
    }
    const std::string_view text = listing.substr(p, eol - p);
    FUZZ_CHECK(!text.empty(), line);
    if (ascii_digits) {
      // Made of digits only, the text is the program's own or the digits
      // copied from the groups: well-formed UTF-8 without controls.
      FUZZ_CHECK(fuzz::valid_utf8(text), line);
      for (unsigned char ch : text) FUZZ_CHECK(ch >= 0x20 && ch != 0x7F, line);
    }
    p = eol + 1;
  }
  // What follows the last line yields no line either.
  for (std::uint64_t s = next - base; s * 4 < digits.size(); s += 2)
    FUZZ_CHECK(!starts_single_byte(digits, s), listing);
}

disasm::Counters counters_at(std::uint64_t base) {
  disasm::Counters c;
  c.address = base * 4;
  c.addressbyte = base;
  c.printaddress = base;
  return c;
}

// The digit offset of the instruction of every line of `listing` (which
// starts at address 0) and the offset in the listing where the line ends.
struct LineAt {
  std::uint64_t digit;
  std::size_t end;
};
std::vector<LineAt> lines_at(std::string_view listing) {
  std::vector<LineAt> lines;
  for (std::size_t p = 0; p < listing.size();) {
    std::uint64_t address = 0;
    for (std::size_t q = p; listing[q] >= '0' && listing[q] <= '9'; ++q) address = address * 10 + (listing[q] - '0');
    p = listing.find('\n', p) + 1;
    lines.push_back({4 * address, p});
  }
  return lines;
}

// The listing of `digits` (from address 0) through the Lister, fed in
// chunks, checked against `whole` after every chunk.
std::string streamed(std::string_view digits, std::string_view whole, fuzz::Chunks chunks) {
  const std::vector<LineAt> lines = lines_at(whole);
  disasm::Lister lister;
  std::string out;
  std::size_t complete = 0;  // lines whose fetch window has come
  for (std::size_t pos = 0; pos < digits.size();) {
    const std::string_view chunk = piece(digits, pos, chunks.next());
    pos += chunk.size();
    lister.push(chunk, out);
    while (complete < lines.size() && lines[complete].digit + 8 <= pos) ++complete;
    FUZZ_CHECK(out.size() == (complete == 0 ? 0 : lines[complete - 1].end), out);
  }
  lister.finish(out);
  return out;
}

std::string checksum_here(std::string_view digits) {
  // Each group adds the decimal value of its first two characters and of its
  // last two; a partial last group is cut the same way by position (three
  // digits: two, then one). A character that is not a digit counts as 0.
  std::uint64_t sum = 0;
  for (std::size_t g = 0; g < digits.size(); g += 4) {
    const std::string_view group = digits.substr(g, 4);
    for (std::string_view half : {piece(group, 0, 2), piece(group, 2, 2)}) {
      std::uint64_t v = 0;
      for (char ch : half) v = v * 10 + (ch >= '0' && ch <= '9' ? ch - '0' : 0);
      sum += v;
    }
  }
  std::string out = "Контрольная сумма всех байт:  " + std::to_string(sum) + "\n";
  if (digits.size() >= 4 && digits.size() % 4 == 0 && digits.substr(digits.size() - 4) == "0512")
    out += "Контрольная сумма без кода 0512:  " + std::to_string(sum - 17) + "\n";
  return out;
}

// The listing's body (instruction and checksum lines) of `digits`, fed in chunks.
std::string body_chunked(std::string_view digits, fuzz::Chunks chunks) {
  disasm::Listing listing;
  std::string out;
  for (std::size_t pos = 0; pos < digits.size();) {
    const std::size_t len = chunks.next();
    listing.push(piece(digits, pos, len), out);
    pos += len;
  }
  listing.push({}, out);
  listing.finish(out);
  return out;
}

std::string digit_string(std::string_view in, std::uint64_t& base) {
  base = 0;
  if (in.empty()) return {};
  static constexpr std::uint64_t kBases[] = {0, 0, 0, 0, 995, 9995, 99995, 4294967290};
  const auto mode = static_cast<unsigned char>(in[0]) % 3;
  base = kBases[static_cast<unsigned char>(in[0]) / 3 % 8];
  in.remove_prefix(1);
  std::string digits;
  if (mode == 0) {
    digits.assign(in);
    for (char& ch : digits)
      if (ch == '\n') ch = '?';
  } else if (mode == 1) {
    for (unsigned char ch : in) {
      const unsigned t = ch % 16;
      digits.push_back(static_cast<char>('0' + t / 10));
      digits.push_back(static_cast<char>('0' + t % 10));
    }
    if (!in.empty()) digits.resize(digits.size() - std::min<std::size_t>(digits.size(), (static_cast<unsigned char>(in.back()) >> 4) % 4));
  } else {
    for (unsigned char ch : in) digits.push_back(static_cast<char>('0' + ch % 10));
  }
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::uint64_t base;
  const std::string digits = digit_string(in, base);
  bool ascii_digits = true;
  for (char ch : digits) ascii_digits = ascii_digits && ch >= '0' && ch <= '9';

  std::string listing;
  disasm::Counters c = counters_at(base);
  FUZZ_CHECK(disasm::decode_some(digits, true, c, listing) == digits.size(), listing);
  FUZZ_CHECK(c.address == c.addressbyte * 4 && c.printaddress == c.addressbyte, listing);
  check_listing(digits, base, listing, ascii_digits);

  std::string whole;  // from address 0
  disasm::Lister lister;
  lister.push(digits, whole);
  lister.finish(whole);
  FUZZ_CHECK(base != 0 || whole == listing, whole);
  FUZZ_CHECK(streamed(digits, whole, fuzz::Chunks(in, 13)) == whole, whole);
  FUZZ_CHECK(streamed(digits, whole, fuzz::Chunks(in.substr(in.size() / 3), 70)) == whole, whole);

  const std::string body = whole + checksum_here(digits);
  FUZZ_CHECK(body_chunked(digits, fuzz::Chunks(in, 9)) == body, body);
  return 0;
}
