// The assembler: golden sources and their code groups, the error lines,
// every row of the tables assembled from its own text, the way back from
// a program through irga5dis --asm, and symbol files there and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assemble/asm_writer.h"
#include "assemble/assembler.h"
#include "assemble/encoder.h"
#include "assemble/fold.h"
#include "assemble/symbols.h"
#include "disasm/branches.h"
#include "disasm/decode.h"
#include "disasm/fetch.h"
#include "disasm/mnemonic.h"
#include "disasm/render.h"
#include "helpers.h"
#include "run_harness.h"

namespace irga5::assemble {
namespace {

// Assembles `source`, a line at a time.
Assembler assemble(std::string_view source) {
  Assembler a;
  // The bound lets i reach source.size(), but the empty piece after a final newline is dropped at
  // the check below. Blank lines inside the source are still passed on, so the line numbers in
  // error messages stay right. A last line without a newline is passed too.
  for (std::size_t i = 0; i <= source.size();) {
    std::size_t end = source.find('\n', i);
    if (end == std::string_view::npos) end = source.size();
    if (end > i || end < source.size()) a.line(source.substr(i, end - i));
    i = end + 1;
  }
  // Whether a label is missing can be known only after the last line, so the errors and the digits
  // are read from the assembler only after this call.
  a.finish();
  return a;
}

// The errors go in front of the program text, as positions without messages. An expected text that
// holds only code groups therefore also demands that the source gave no error.
std::string program_of(std::string_view source) {
  const Assembler a = assemble(source);
  std::string out;
  for (const Diagnostic& d : a.errors()) out += "error " + std::to_string(d.line) + ":" + std::to_string(d.column) + "\n";
  a.put_program(out);
  return out;
}

// Messages are kept whole and in the order the assembler holds them, so a case fixes the wording,
// the position and the number of errors at once.
std::string errors_of(std::string_view source) {
  const Assembler a = assemble(source);
  std::string out;
  for (const Diagnostic& d : a.errors())
    out += std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message + "\n";
  return out;
}

// The --asm source of the digit string `digits`, with the branches
// collected as irga5dis collects them.
std::string asm_of(std::string_view digits, std::uint64_t origin = 0, bool origin_given = false,
                   const SymbolNames* names = nullptr) {
  // The collector goes through the whole program before the writer exists, because a branch may
  // name a label further on: in 0600 1403 0001 the BR at address 1 already needs the label of
  // address 3.
  disasm::BranchCollector collector(origin, false);
  collector.push(digits);
  collector.finish();
  AsmWriter w({origin, origin_given, names}, collector.branches());
  std::string out;
  w.start(out);
  w.push(digits, out);
  w.finish(out);
  return out;
}

// Keeps the ASCII digits and drops everything else, line breaks included. A digit in a remark
// would be taken for code, so the text must hold no digits but its code groups.
std::string digits_of(std::string_view simulator_text) {
  std::string d;
  for (char c : simulator_text)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

TEST(Assemble, GoldenSources) {
  struct Case {
    const char* label;
    const char* source;
    const char* program;
  };
  const Case cases[] = {
      {"the lowest encoding of an ambiguous text", "ADD X,Y\nADD X,C\n  ; a comment\nEND\n",
       "0600\n0400\n0000\n0512\n"},
      {"a space after a comma is part of the mnemonic", "MOV R00, R00\nMOV R00,R00\n", "1104\n0000\n1105\n0000\n"},
      {"any blanks, either case, the minus sign", "\tmov   r05,\t −(r12)\nmov r05, -(R12)\n  Add  X,y  \n",
       "1012\n0512\n1012\n0512\n0600\n"},
      {"the two blanks of 0904 are any blanks", "MOV R05, @R03\nMOV  R05, @R03\n", "0904\n0503\n0904\n0503\n"},
      {"texts with digits of their own", "JSM 0315\nSUB #10,E\nMOV #0512, S5\nSPCMD 0513\n",
       "0315\n0412\n0400\n1305\n0512\n0412\n0513\n"},
      {"several encodings: the lowest", "COM @R05\nSETPER\nUnsupported command\nv\n",
       "0910\n0005\n0412\n1408\n0412\n0412\n1205\n"},
      {"ORG and a target as a number", "ORG 100\nBR 127\n", "1403\n0110\n"},
      {"BR to itself and to its own second byte", "ORG 10\nBR 10\nBR 12\nBR 15\n",
       "1402\n0001\n1402\n0001\n1403\n0000\n"},
      {"a target before address 0", "BR -5\n", "1402\n0006\n"},
      {"a label used before and after its definition", "JSM 0000\nloop: ADD X,Y\nBR loop\nBR end\nend:\nEND\n",
       "0000\n0600\n1402\n0002\n1403\n0001\n0512\n"},
      {"a label alone, then ORG: the label stands at the first byte", "start:\nORG 7\nBR start\n", "1402\n0001\n"},
      {"short hops, skips and bits", "BSAZ @R05,3\nBEV @R01 4\nSOBZ R02 9\nBBIC 03,@R05 10\nBBIS 3,@R05 12\n",
       "0903\n0205\n1407\n0101\n1408\n0402\n1415\n0305\n1415\n1105\n"},
      {"DB as it stands, tetrads above 15", "DB 1600, 0000\nDB 9999\n", "1600\n0000\n9999\n"},
      {"DB: a short last group on the line before it", "ADD X,Y\nDB 0600, 12\n", "0600\n060012\n"},
      {"an empty source", "; nothing\n\n", ""},
      {"branches waiting for one label, and their places taken again",
       "BR a\nBR a\nBR b\na: END\nBR b\nBR c\nb: END\nc: END\n",
       "1403\n0005\n1403\n0003\n1403\n0006\n0512\n1403\n0003\n1403\n0002\n0512\n0512\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(program_of(c.source), c.program) << c.label;

  // The example of the documentation, and its way back with its names.
  const Assembler loop = assemble(testing::read_file(IRGA5_SOURCE_DIR "/examples/loop.asm"));
  ASSERT_TRUE(loop.errors().empty()) << loop.errors().front().message;
  EXPECT_EQ(loop.digits(), "0413" "1001" "1000" "0501" "0600" "1408" "0301" "1402" "0004" "0512");
  SymbolNames names;
  for (const Symbol& s : loop.symbols()) names[s.address].push_back(s.name);
  const std::string back = asm_of(loop.digits(), 0, false, &names);
  EXPECT_NE(back.find("loop:\n        ADD X,Y"), std::string::npos) << back;
  EXPECT_NE(back.find("SOBZ R01 done"), std::string::npos) << back;
  EXPECT_EQ(assemble(back).digits(), loop.digits());
}

TEST(Assemble, ErrorsWithTheirLinesAndColumns) {
  struct Case {
    const char* source;
    const char* errors;
  };
  const Case cases[] = {
      {"ADD X,Y\nJSM 0000\nADX X,Y\n", "3:1: неизвестная команда «ADX X,Y»; может быть, ADD X,Y?\n"},
      {"  MOV X,Q\n", "1:3: у команды MOV нет такой формы: «MOV X,Q»; может быть, MOV X,C, MOV X,N, MOV X,Y?\n"},
      {"ADD R16, @R05\n", "1:6: номер регистра 16 вне диапазона 00-15\n"},
      {"ADD R5, @R05\n", "1:6: номер регистра пишется двумя цифрами: 05, а не 5\n"},
      {"MOV #0512, S16\n", "1:13: номер регистра 16 вне диапазона 00-15\n"},
      {"BSAZ @R16,3\n", "1:8: номер регистра 16 вне диапазона 00-15\n"},
      {"BBIS 9,@R05 4\n", "1:6: номер бита 9 вне диапазона 0-7\n"},
      {"BBIC 08,@R05 4\n", "1:6: номер бита 08 вне диапазона 00-07\n"},
      {"JMM 1612\n", "1:5: тетрада 16 вне диапазона 00-15\n"},
      {"a: END\na: END\n", "2:1: метка «a» уже определена в строке 1\n"},
      {"BR nowhere\n", "1:4: метка «nowhere» не определена\n"},
      {"END\nORG 5\n", "2:1: ORG после первого байта программы\n"},
      {"ORG 5\nORG 6\n", "2:1: ORG уже задан в строке 1\n"},
      {"ORG x\n", "1:5: неверное число в ORG: нужно десятичное число от 0 до 4611686018427387904\n"},
      {"ORG 10\nBR 400\n", "2:4: адрес 400 вне досягаемости BR из адреса 10: от -244 до 266\n"},
      {"BR far\nDB 0000\n", "1:4: метка «far» не определена\n"},
      {"BR x\nBR y\nBR x\n", "1:4: метка «x» не определена\n2:4: метка «y» не определена\n3:4: метка «x» не определена\n"},
      {"DB 12, 0600\n", "1:4: группа из 1-3 цифр может быть только последней группой программы\n"},
      {"DB 12\n", "1:4: программа из одной неполной группы не может быть записана: строки для неё нет\n"},
      {"DB 06x0\nDB\n", "1:4: в DB нужна кодовая группа из четырёх цифр\n2:3: в DB нужна кодовая группа из четырёх цифр\n"},
      {"AD\x1b[31m X,Y\n", "1:1: неизвестная команда «AD\\x1b[31m X,Y»\n"},
      {"ЁЖ: END\n  ЁЖ X\n", "1:1: неизвестная команда «ЁЖ: END»\n2:3: неизвестная команда «ЁЖ X»\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(errors_of(c.source), c.errors) << c.source;

  // A label out of reach, further on and already behind.
  std::string far = "back: BR ahead\n";
  for (int i = 0; i < 300; ++i) far += "END\n";
  far += "ahead: BR back\n";
  EXPECT_EQ(errors_of(far),
            "1:10: адрес 302 (метка «ahead») вне досягаемости BR из адреса 0: от -254 до 256\n"
            "302:11: адрес 0 (метка «back») вне досягаемости BR из адреса 302: от 48 до 558\n");
}

// Suggestions are looked for only among words of about a mnemonic's
// length; a line of anything else is told without them.
TEST(Assemble, SuggestionsStayNearTheMnemonics) {
  for (const std::string& w : Encoder::get().words()) EXPECT_LE(w.size(), Encoder::kLongestWord) << w;
  // The word lacks a letter and is in capitals; the suggestion shows the command in the table's
  // own spelling.
  EXPECT_EQ(errors_of("UNSUPORTED command\n"), "1:1: неизвестная команда «UNSUPORTED command»; может быть, Unsupported command?\n");
  EXPECT_EQ(errors_of(std::string(40, 'A') + "\n"), "1:1: неизвестная команда «" + std::string(40, 'A') + "»\n");
  // A long line is shown cut, at the start of a character.
  EXPECT_EQ(errors_of(std::string(63, 'A') + "ЖЖ" + std::string(100000, 'B') + "\n"),
            "1:1: неизвестная команда «" + std::string(63, 'A') + "...»\n");
}

TEST(Assemble, ManyErrorsAreCutShort) {
  std::string source;
  // Each line gives exactly one error, so the last error kept must stand on the line whose number
  // equals the limit. The 80 lines have to stay above kMaxErrors for the test to mean anything.
  for (int i = 0; i < 80; ++i) source += "NOPE\n";
  const Assembler a = assemble(source);
  EXPECT_EQ(a.errors().size(), Assembler::kMaxErrors);
  EXPECT_TRUE(a.errors_left_out());
  EXPECT_EQ(a.errors().back().line, Assembler::kMaxErrors);
}

// The one pass over a statement makes the text the long way makes, and
// the key of a text read from the line is the key of the text alone. The
// statements are drawn from bytes that matter to the pass: blanks of both
// kinds in runs, letters of both cases, the end of a statement, the bytes
// it leaves to the long way, at every length around its words of eight.
TEST(Assemble, OnePassFoldsAsTheLongWay) {
  const std::string_view kBytes[] = {" ", "  ", "\t", "A", "z", "m", "0", "7", ",", "@", "(", "-",
                                     "#", ";", ":", "\x01", "\x7f", "\xd0\x96", "\u2212", std::string_view("", 1)};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::size_t folded = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line(1, "AzM0"[next(4)]);  // a statement begins with a byte that is not a blank
    const std::size_t pieces = next(40);
    for (std::size_t i = 0; i < pieces; ++i) line += kBytes[next(round % 3 == 0 ? std::size(kBytes) : 13)];
    // The line exactly as long as it is, so that a read beyond it is seen
    // by the address sanitizer.
    const std::unique_ptr<char[]> bytes(new char[line.size()]);
    std::memcpy(bytes.get(), line.data(), line.size());
    const char* const end = bytes.get() + line.size();
    Folded f;
    const bool taken = fold(bytes.get(), end, f);
    const std::size_t semicolon = std::min(line.find(';'), line.size());
    ASSERT_EQ(f.stop - bytes.get(), static_cast<std::ptrdiff_t>(semicolon)) << line;
    std::string canon;
    canonical(line.substr(0, semicolon), canon);
    const std::string_view statement(line.data(), semicolon);
    const bool odd = std::any_of(statement.begin(), statement.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return (u < 0x20 && c != '\t') || u >= 0x7F || c == ':';
    });
    EXPECT_EQ(taken, !odd && canon.size() <= Folded::kRoom) << line;
    if (taken) {
      ++folded;
      EXPECT_EQ(std::string_view(f.canon, f.size), canon) << line;
    }
    EXPECT_EQ(trim_blanks(bytes.get(), f.stop) - bytes.get(),
              static_cast<std::ptrdiff_t>(statement.find_last_not_of(" \t") + 1))
        << line;
    // A key from the line, read a key's width, is the key of the text.
    const std::size_t size = trim_blanks(bytes.get(), f.stop) - bytes.get();
    Key alone, read;
    if (size < Key::kWidth && Key::of(statement.substr(0, size), alone) && line.size() >= Key::kWidth) {
      read = Key::of_padded(bytes.get(), size);
      EXPECT_EQ(read, alone) << line;
    }
  }
  EXPECT_GT(folded, 5000u);
  // A zero byte is a byte of the text like any other: no instruction.
  EXPECT_EQ(errors_of(std::string_view("END\0\n", 5)).substr(0, 4), "1:1:");
}

// The lines of a text taken together are taken as one by one: the quick
// reading of a chunk, sixteen bytes at a time, and the reading of a line
// near its end give the same program and the same errors as line().
TEST(Assemble, ChunksTakeLinesAsOneByOne) {
  const std::string_view kLines[] = {
      "        ADD X,Y                 ; 0      0600",
      "\t\tmov r05, @r03",
      "                                        JSM 0315",
      "L1:",
      "  L2: BR L1 ; back",
      "BR L3",
      "L3:        BBIC 07,@R08 L1",
      "        DB 1600, 0214           ; 5      нет строки листинга",
      "DB 0600,0000",
      "; only a comment that runs on and on past sixteen bytes",
      "",
      "   ",
      "        MOV R05, \u2212(R12)",
      "ADX X,Y",
      "        BR nowhere",
      "        SOBZ R06 L2             ; a comment; with a ';' in it",
      "ЁЖ: END",
      "        Unsupported command",
      "        BR 4",
  };
  std::uint32_t seed = 99;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const std::size_t count = 1 + next(60);
    for (std::size_t i = 0; i < count; ++i) (text += kLines[next(std::size(kLines))]) += '\n';
    Assembler one, together;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t end = text.find('\n', i);
      one.line(std::string_view(text).substr(i, end - i));
      i = end + 1;
    }
    // Taken in pieces cut anywhere, as the reads of a file come.
    std::string held;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + next(200), text.size() - i);
      held.append(text, i, piece);
      held.erase(0, together.take_lines(held));
      i += piece;
    }
    EXPECT_TRUE(held.empty());
    one.finish();
    together.finish();
    EXPECT_EQ(together.digits(), one.digits()) << text;
    ASSERT_EQ(together.errors().size(), one.errors().size()) << text;
    for (std::size_t i = 0; i < one.errors().size(); ++i) {
      EXPECT_EQ(together.errors()[i].line, one.errors()[i].line) << text;
      EXPECT_EQ(together.errors()[i].column, one.errors()[i].column) << text;
      EXPECT_EQ(together.errors()[i].message, one.errors()[i].message) << text;
    }
  }
}

// Calls f(text) with the text the listing writes, at address 0, for every
// encoding with a line and no branch target.
template <class F>
void each_text_without_target(F f) {
  for (unsigned first = 0; first < 256; ++first)
    for (unsigned second = 0; second < 256; ++second) {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%02u%02u%02u%02u", first / 16, first % 16, second / 16, second % 16);
      const disasm::Fetch fetched = disasm::fetch_at(digits, 0, 0);
      const disasm::Decoded d = disasm::decode(fetched);
      if (d.row == nullptr || d.row->target != disasm::Field::none) continue;
      disasm::Mnemonic m;
      m.end_at(disasm::put_text(m.data(), *d.row, {fetched.B2, fetched.A2, 0}));
      f(m.view());
    }
}

// A branch written as the text before its target keeps it is taken as a
// branch before the text is folded: that holds because no whole text is
// such a text with a name or a number after it.
TEST(Assemble, NoWholeTextEndsAsABranch) {
  const Encoder& enc = Encoder::get();
  std::size_t whole = 0;
  each_text_without_target([&](std::string_view text) {
    std::string c;
    canonical(text, c);
    const std::size_t t = target_start(c);
    if (t > 0 && t < c.size()) {
      EXPECT_EQ(enc.target_forms(std::string_view(c).substr(0, t)), nullptr) << c;
    }
    ++whole;
  });
  EXPECT_GT(whole, 20000u);
}

// Spacing and case are free and never make two texts meet; the space after
// a comma is the one blank that matters.
TEST(Assemble, CanonicalTextsStayApart) {
  std::set<std::string> raw, canon;
  each_text_without_target([&](std::string_view text) {
    raw.emplace(text);
    std::string c;
    canonical(text, c);
    canon.insert(c);
  });
  EXPECT_EQ(canon.size(), raw.size());
}

// Every encoding with a line, its text written at an address from which
// each of its targets is reached, assembles to an encoding with the same
// text; the encodings the assembler keeps assemble to themselves.
TEST(Assemble, EveryRowFromItsOwnText) {
  const Encoder& enc = Encoder::get();
  // Far enough from 0 that a branch back by the full 255 still has a positive target.
  constexpr std::int64_t kAt = 5000;
  std::size_t kept = 0;
  for (unsigned first = 0; first < 256; ++first)
    for (unsigned second = 0; second < 256; ++second) {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%02u%02u%02u%02u", first / 16, first % 16, second / 16, second % 16);
      const disasm::Fetch f = disasm::fetch_at(digits, 0, kAt);
      const disasm::Decoded d = disasm::decode(f);
      // The second byte is no part of a single-byte command, so one pass with zero is enough; the
      // other 255 would repeat the same text.
      if (d.single_byte && second != 0) continue;
      if (d.row == nullptr) continue;
      disasm::Mnemonic m;
      m.end_at(disasm::put_text(m.data(), *d.row, {f.B2, f.A2, kAt}));
      const std::string text(m.view());
      const Code code = enc.encode(text, kAt);
      ASSERT_TRUE(code) << digits << " " << text;
      const disasm::Fetch back = disasm::fetch_at(code.groups(), 0, kAt);
      const disasm::Decoded again = disasm::decode(back);
      ASSERT_NE(again.row, nullptr) << text;
      disasm::Mnemonic m2;
      m2.end_at(disasm::put_text(m2.data(), *again.row, {back.B2, back.A2, kAt}));
      // Only the text has to agree here, not the digits: 0400 0501 reads as ADD X,C, but that text
      // assembles to the lowest encoding, 0400 0000.
      EXPECT_EQ(m2.view(), text) << digits << " assembled to " << code.groups();
      const bool self = code.groups() == std::string_view(digits, d.single_byte ? 4 : 8);
      // writes_back must answer exactly as the assembly just done: true when the text leads back
      // to the same digits, false when another encoding wins. For a single-byte command its second
      // argument is zero.
      EXPECT_EQ(enc.writes_back(first, d.single_byte ? 0 : second), self) << digits;
      kept += self;
    }
  // One kept encoding for each text and each reached distance.
  EXPECT_GT(kept, 25000u);
}

TEST(Assemble, RoundTripThroughTheAsmSource) {
  // Some of these cannot return through their mnemonic. 1402 0000 at address 0 targets 0 + 1 - 0 =
  // 1, the same as 1403 0000, and the assembler chooses the latter for that text. The source has
  // to carry such groups in a form that keeps their digits.
  std::vector<std::pair<std::string, std::string>> programs = {
      {"demo", digits_of(testing::read_file(IRGA5_SOURCE_DIR "/examples/demo.txt"))},
      {"prog", digits_of(testing::read_file(IRGA5_SOURCE_DIR "/examples/prog.txt"))},
      {"reading", digits_of(testing::read_file(IRGA5_SOURCE_DIR "/examples/reading.txt"))},
      {"no line, cut short, tetrads above 15", "1600000004121600999904120415"},
      {"a short last group", "060012"},
      {"a two-byte first byte cut short", "06000407"},
      {"BR to its own second byte, backward", "14020000"},
      {"200000 groups", digits_of(testing::generated_program(200000))},
  };
  for (const auto& [label, digits] : programs) {
    for (const bool origin : {false, true}) {
      const std::string source = asm_of(digits, origin ? 1000 : 0, origin);
      const Assembler a = assemble(source);
      // The source in the message is cut to 2000 characters, since the largest program has 200000
      // groups.
      ASSERT_TRUE(a.errors().empty()) << label << ": " << a.errors().front().message << "\n" << source.substr(0, 2000);
      EXPECT_EQ(a.digits(), digits) << label << (origin ? " with ORG" : "");
    }
  }
}

TEST(Assemble, AsmSourceLines) {
  const std::string source = asm_of("0600" "14030001" "14020003" "04000501" "16000000" "0407");
  // 0400 0501 appears as DB with its command in the remark, because ADD X,C would assemble to 0400
  // 0000. The checksum value is copied from the source itself, past the colon and two blanks, so
  // this test fixes the wording of that line but not the number.
  EXPECT_EQ(source,
            "        ADD X,Y                 ; 0      0600\n"
            "L1:\n"
            "        BR L3                   ; 1      1403 0001\n"
            "L3:\n"
            "        BR L1                   ; 3      1402 0003\n"
            "        DB 0400, 0501           ; 5      ADD X,C\n"
            "        DB 1600, 0000           ; 7      нет строки листинга\n"
            "        DB 0407                 ; 9      JMM \n"
            "\n"
            "; Контрольная сумма всех байт:  "
            + source.substr(source.rfind(':') + 3));
}

// The lines of each kind of step, whole: the minus sign as the
// assembler's ASCII one, in a text and in a DB line's comment; groups cut
// short; targets that are no listed instruction keep their numbers; the
// labels' names with ORG.
TEST(Assemble, AsmLinesOfEachKind) {
  struct Case {
    const char* label;
    const char* digits;
    std::uint64_t origin;
    const char* lines;
  };
  const Case cases[] = {
      {"a text with the minus sign", "10120512", 0, "        MOV R05, -(R12)         ; 0      1012 0512\n"},
      {"DB with the minus sign in its comment", "10126519", 0,
       "        DB 1012, 6519           ; 0      MOV R65, -(R19)\n"},
      {"a single byte as DB", "0600" "12", 0,
       "        ADD X,Y                 ; 0      0600\n"
       "        DB 12                   ; 1      Unsupported command\n"},
      {"a first byte without a line, cut short", "0600" "041", 0,
       "        ADD X,Y                 ; 0      0600\n"
       "        DB 041                  ; 1      нет строки листинга\n"},
      {"targets before the start and past the end", "14020015" "14030011" "1600", 0,
       "        BR -14                  ; 0      1402 0015\n"
       "        BR 14                   ; 2      1403 0011\n"
       "        DB 1600                 ; 4      нет строки листинга\n"},
      {"labels with ORG", "14030001" "14020003" "0600", 1000,
       "        ORG 1000\n"
       "L1000:\n"
       "        BR L1002                ; 1000   1403 0001\n"
       "L1002:\n"
       "        BR L1000                ; 1002   1402 0003\n"
       "        ADD X,Y                 ; 1004   0600\n"},
  };
  for (const Case& c : cases) {
    const std::string source = asm_of(c.digits, c.origin, c.origin != 0);
    EXPECT_EQ(source.substr(0, source.find("\n\n") + 1), c.lines) << c.label;
  }
}

// In a program many times longer than the stretch whose labels are known
// at once, every target of a branch that is a listed instruction has its
// label, on the line before that instruction's, and every branch written
// as its text names it; no other address has one.
TEST(Assemble, LabelsAtEveryTargetOfALongProgram) {
  // Also with groups of any four digits among the tetrads: branches that
  // reach farther than a step the assembler writes back, as DB lines.
  std::string any_digits;
  std::uint32_t x = 99;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1103515245u + 12345u;
    char group[8];
    std::snprintf(group, sizeof group, "%04u", i % 4 == 3 ? (x >> 8) % 10000 : (x >> 16) % 16 * 100 + (x >> 8) % 16);
    any_digits += group;
  }
  const std::string tetrads = digits_of(testing::generated_program(60000));
  for (const auto& [digits, origin] : {std::pair(tetrads, 0), std::pair(tetrads, 7), std::pair(any_digits, 0)}) {
    SCOPED_TRACE(origin);
    disasm::BranchCollector collector(static_cast<std::uint64_t>(origin), false);
    collector.push(digits);
    ASSERT_TRUE(collector.finish());
    const std::string source = asm_of(digits, static_cast<std::uint64_t>(origin), origin != 0);
    // The labels, and the text of each step by its address.
    std::set<std::int64_t> labels, waiting;
    std::map<std::int64_t, std::string> text_at;
    for (std::size_t i = 0; i < source.size();) {
      const std::size_t end = source.find('\n', i);
      const std::string_view line(source.data() + i, end - i);
      i = end + 1;
      if (line.size() > 1 && line[0] == 'L' && line.back() == ':') {
        const std::int64_t at = std::stoll(std::string(line.substr(1, line.size() - 2)));
        labels.insert(at);
        waiting.insert(at);
        continue;
      }
      const std::size_t comment = line.find("; ");
      if (!line.starts_with("        ") || comment == std::string_view::npos || comment < 9) continue;
      const std::int64_t at = std::stoll(std::string(line.substr(comment + 2)));
      for (const std::int64_t w : waiting) EXPECT_EQ(w, at) << "a label not on the line before its instruction";
      waiting.clear();
      std::string_view text = line.substr(8, comment - 8);
      while (text.ends_with(' ')) text.remove_suffix(1);
      text_at[at] = std::string(text);
    }
    std::set<std::int64_t> targets;
    std::size_t named = 0;
    for (const disasm::Branch& b : collector.branches().list) {
      if (b.verdict != disasm::Verdict::ok) continue;
      const std::int64_t to = b.to() + origin;
      targets.insert(to);
      const std::string& text = text_at[static_cast<std::int64_t>(b.from) + origin];
      if (text.starts_with("DB ")) continue;
      EXPECT_TRUE(text.ends_with("L" + std::to_string(to))) << text;
      ++named;
    }
    EXPECT_EQ(labels, targets);
    EXPECT_GT(named, 200u);
  }
}

TEST(Assemble, SymbolFilesThereAndBack) {
  const Assembler a = assemble("ORG 10\nstart: JSM 0000\nloop:\nalso: ADD X,Y\nBR loop\nBR start\nEND\n");
  ASSERT_TRUE(a.errors().empty());
  std::string file;
  for (const Symbol& s : a.symbols()) put_symbol(file, s.address, s.name);
  // Symbols come ordered by address and then by name: also precedes loop at 11, although loop was
  // defined first.
  EXPECT_EQ(file, "10 start\n11 also\n11 loop\n");
  SymbolNames names;
  // The result converts to true on an error, so false means that the file was read.
  ASSERT_FALSE(read_symbols(file, names));
  const std::string source = asm_of(a.digits(), 10, true, &names);
  EXPECT_NE(source.find("start:\n"), std::string::npos) << source;
  EXPECT_NE(source.find("also:\nloop:\n"), std::string::npos) << source;
  // BR loop comes back as BR also, since the first name of an address is the one written in a
  // branch. The blank at the end of the pattern keeps a longer name from matching.
  EXPECT_NE(source.find("BR also "), std::string::npos) << source;
  EXPECT_NE(source.find("BR start "), std::string::npos) << source;
  const Assembler back = assemble(source);
  ASSERT_TRUE(back.errors().empty());
  EXPECT_EQ(back.digits(), a.digits());
  EXPECT_EQ(back.symbols().size(), 3u);

  struct Bad {
    const char* text;
    std::size_t line;
  };
  const Bad bad[] = {{"10\n", 1}, {"; c\n\nx loop\n", 3}, {"10 9lives\n", 1}, {"10 a\n12 a\n", 2}, {"-1 a\n", 1}};
  for (const Bad& b : bad) {
    SymbolNames n;
    EXPECT_EQ(read_symbols(b.text, n).line, b.line) << b.text;
  }
}

// A generated name that the user's symbols already use elsewhere moves aside.
TEST(Assemble, GeneratedLabelsStayClearOfTheUsersNames) {
  // The user's L3 stands at address 0, while the BR at 1 needs a generated label for address 3,
  // which would also be L3. Written twice, it would be refused as already defined, hence L3_ for
  // the generated one.
  SymbolNames names{{0, {"L3"}}};
  const std::string source = asm_of("0600" "14030001" "14020003", 0, false, &names);
  EXPECT_NE(source.find("L3:\n        ADD X,Y"), std::string::npos) << source;
  EXPECT_NE(source.find("L3_:\n"), std::string::npos) << source;
  const Assembler back = assemble(source);
  ASSERT_TRUE(back.errors().empty()) << back.errors().front().message;
  EXPECT_EQ(back.digits(), "0600" "14030001" "14020003");
}

}  // namespace
}  // namespace irga5::assemble
