// The assembler, both ways: a program written back as a source and
// assembled again, and arbitrary text assembled.
//
// The first input byte picks what the rest is:
//   byte % 2 == 0  a digit string, each byte one digit "0" to "9" (an
//                  ASCII digit stays itself), of any length; (byte / 2) % 4
//                  picks the base address: none, "ORG 0", 1000, or the
//                  highest ORG takes; (byte / 8) % 2 gives the source names
//                  of addresses as a symbol file does (names that meet
//                  mnemonics, directives and the generated "L" labels among
//                  them), at addresses taken from the next bytes;
//   byte % 2 == 1  a source, the bytes as they are, cut into lines at
//                  "\n", "\r\n" and "\r" as irga5asm cuts them.
//
// Invariants:
//  - a digit string written as a source (AsmWriter, its digits pushed in
//    chunks of any size), once without branches and once with those a
//    BranchCollector finds in the same digits, assembles line by line
//    with no error into exactly that digit string; a string of one to three
//    digits, which has no full group, has no source and is left out;
//  - any source: the assembler does not crash, and every diagnostic has a
//    line from 1 to the number of lines, a column from 1 to one past the
//    line's last character, and a message that is not empty and has no
//    line end in it; a source that assembles without error gives digits
//    only, and those digits go round the first invariant too.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "assemble/asm_writer.h"
#include "assemble/assembler.h"
#include "disasm/branches.h"
#include "fuzz_util.h"

namespace {

using irga5::assemble::Assembler;
using irga5::assemble::AsmOptions;
using irga5::assemble::AsmWriter;
using irga5::assemble::Diagnostic;
using irga5::disasm::BranchCollector;
using irga5::disasm::Branches;
using irga5::disasm::SymbolNames;

// Calls `line` with each line of `text`, cut at "\n", "\r\n" and "\r"; a
// last line without its end counts too.
template <class F>
void each_line(std::string_view text, F line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    line(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) line(text.substr(start));
}

// The characters of a line as the assembler counts its columns: every
// byte but the continuation bytes of UTF-8.
std::size_t characters(std::string_view line) {
  std::size_t n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

// Assembles `text`, a line at a time, and checks every diagnostic.
void assemble(std::string_view text, Assembler& a) {
  std::vector<std::string_view> lines;
  each_line(text, [&](std::string_view line) {
    lines.push_back(line);
    a.line(line);
  });
  a.finish();
  FUZZ_CHECK(a.errors().size() <= Assembler::kMaxErrors, text);
  for (const Diagnostic& d : a.errors()) {
    const std::string where = std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message;
    FUZZ_CHECK(d.line >= 1 && d.line <= lines.size(), where);
    FUZZ_CHECK(d.column >= 1 && d.column <= characters(lines[d.line - 1]) + 1, where);
    FUZZ_CHECK(!d.message.empty(), where);
    FUZZ_CHECK(d.message.find('\n') == std::string::npos, where);
  }
}

// The source irga5dis --asm writes for `digits`, after a comment line as
// its header is.
std::string source_of(std::string_view digits, const AsmOptions& opts, const Branches& branches,
                      fuzz::Chunks chunks) {
  std::string out = "; Дизассемблирование файла  fuzz    01.01.2026\n";
  AsmWriter writer(opts, branches);
  writer.start(out);
  for (std::size_t pos = 0; pos < digits.size();) {
    const std::size_t len = chunks.next();
    writer.push(digits.substr(pos, len), out);
    pos += len;
  }
  writer.finish(out);
  return out;
}

// The first invariant: `digits` written as a source and assembled again.
void round_trip(std::string_view digits, const AsmOptions& opts, std::string_view seed) {
  if (!digits.empty() && digits.size() < 4) return;  // no full group: no line to write it on
  // The collector takes room for the most branches at once; from one buffer
  // kept for every input, not from the allocator each time.
  alignas(std::max_align_t) static std::byte room[(irga5::disasm::Branches::kMaxBranches + 16) * sizeof(irga5::disasm::Branch)];
  std::pmr::monotonic_buffer_resource memory(room, sizeof room, std::pmr::null_memory_resource());
  BranchCollector collector(opts.origin, false, &memory);
  for (std::size_t pos = 0; pos < digits.size(); pos += 7) FUZZ_CHECK(collector.push(digits.substr(pos, 7)), digits);
  FUZZ_CHECK(collector.finish(), digits);
  const Branches none;
  const Branches& found = collector.branches();
  for (const Branches* branches : {&none, &found}) {
    const std::string source = source_of(digits, opts, *branches, fuzz::Chunks(seed, 13));
    Assembler a;
    assemble(source, a);
    if (!a.errors().empty()) {
      const Diagnostic& d = a.errors().front();
      std::string line;
      std::size_t n = 0;
      each_line(source, [&](std::string_view l) {
        if (++n == d.line) line = l;
      });
      FUZZ_CHECK(a.errors().empty(), std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message +
                                         " | " + line + " | " + std::string(digits));
    }
    FUZZ_CHECK(a.digits() == digits, std::string(a.digits()) + " | " + std::string(digits) + " | " + source);
  }
}

// Names for addresses as a symbol file gives them: each name at one address
// only; several names may share one.
SymbolNames names_from(std::string_view bytes, std::int64_t origin) {
  static const char* const kNames[] = {"loop", "L5", "L6", "ORG", "DB", "ADD", "BR", "R00", "END", "_x9"};
  SymbolNames names;
  for (std::size_t k = 0; k < std::size(kNames) && k < bytes.size(); ++k)
    names[origin + static_cast<unsigned char>(bytes[k]) % 48].emplace_back(kNames[k]);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned pick = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (pick % 2 == 1) {
    Assembler a;
    assemble(rest, a);
    if (a.errors().empty()) {
      for (char c : a.digits()) FUZZ_CHECK(c >= '0' && c <= '9', a.digits());
      round_trip(a.digits(), {}, rest);
    }
    return 0;
  }

  std::string digits;
  digits.reserve(rest.size());
  for (unsigned char c : rest) digits += static_cast<char>('0' + (c + 2) % 10);  // '0' is 48
  AsmOptions opts;
  switch ((pick / 2) % 4) {
    case 0: break;
    case 1: opts.origin_given = true; break;
    case 2: opts = {1000, true, nullptr}; break;
    case 3: opts = {Assembler::kOriginLimit, true, nullptr}; break;
  }
  SymbolNames names;
  if ((pick / 8) % 2 == 1) {
    names = names_from(rest, static_cast<std::int64_t>(opts.origin));
    opts.names = &names;
  }
  round_trip(digits, opts, rest);
  return 0;
}
