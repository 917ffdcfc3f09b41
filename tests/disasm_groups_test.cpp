// Mnemonic texts of every instruction group, driven through the decode loop:
// the instruction under test is placed at its address behind single-byte
// fillers, and the text of its listing line is compared.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/decode_loop.h"

namespace irga5::disasm {
namespace {

struct Case {
  std::string_view first;   // code group of the first byte, or a shortened one
  std::string_view second;  // code group of the second byte; may be short or empty
  std::int64_t address;     // address of the first byte
  std::optional<std::string_view> text;  // mnemonic; nullopt: no listing line
};

constexpr std::optional<std::string_view> kNoLine = std::nullopt;
constexpr std::string_view kUnsup = "Unsupported command";

// Lines of `listing`, without their line ends.
std::vector<std::string> lines_of(std::string_view listing) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, nl; (nl = listing.find('\n', start)) != std::string_view::npos; start = nl + 1)
    lines.emplace_back(listing.substr(start, nl - start));
  return lines;
}

// Decodes the instruction `first second` at `address` and returns its
// mnemonic, or nullopt when it gets no line. The fillers in front are
// "0511" (RTS), one byte each.
std::optional<std::string> decode_at(const Case& c) {
  std::string digits;
  for (std::int64_t i = 0; i < c.address; ++i) digits += "0511";
  digits += c.first;
  digits += c.second;
  std::string out;
  decode_loop(digits, out);
  const std::vector<std::string> lines = lines_of(out);
  EXPECT_GE(lines.size(), static_cast<std::size_t>(c.address));
  if (lines.size() == static_cast<std::size_t>(c.address)) return std::nullopt;
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.address) + 1);

  // Address, padding, character column, first code, second code (or four
  // blanks on a single-byte line), mnemonic.
  const std::string& line = lines.back();
  std::size_t pos = line.find_first_not_of("0123456789");
  EXPECT_EQ(line.substr(0, pos), std::to_string(c.address));
  pos = line.find(' ', line.find_first_not_of(' ', pos)) + 1;  // past the character column
  const std::string_view rest = std::string_view(line).substr(pos);
  // A single-byte line has four blanks in place of the second code group.
  const std::string single = std::string(c.first) + "      ";
  if (c.second.empty() && rest.starts_with(single)) return std::string(rest.substr(single.size()));
  const std::string codes = std::string(c.first) + ' ' + std::string(c.second) + ' ';
  EXPECT_TRUE(rest.starts_with(codes)) << line;
  return std::string(rest.substr(codes.size()));
}

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::optional<std::string> got = decode_at(c);
    if (c.text)
      EXPECT_EQ(got, std::optional<std::string>(*c.text)) << c.first << ' ' << c.second << " @" << c.address;
    else
      EXPECT_EQ(got, std::nullopt) << c.first << ' ' << c.second << " @" << c.address;
  }
}

TEST(DisasmSingleByte, Mnemonics) {
  run({
      {"0000", "", 0, "JSM 0000"},
      {"0210", "", 0, "JSM 0210"},
      {"0315", "", 3, "JSM 0315"},
      {"0500", "", 0, "ADD X,@Y"},
      {"0505", "", 0, "MOV @Y,X"},
      {"0512", "", 0, "END"},
      {"0600", "", 0, "ADD X,Y"},
      {"0615", "", 0, "INV"},
      {"0710", "", 0, "E"},
      {"0715", "", 0, "CLR X"},
      {"0812", "", 0, "HTN"},
      {"1204", "", 0, "BSA Y,X"},
      {"1205", "", 0, "v"},
      {"1213", "", 0, "JMP @X"},
      {"1215", "", 0, "MOV Z,Y"},
      // No such code in the machine.
      {"0016", "", 0, kUnsup},
      {"0899", "", 0, kUnsup},
      // Cut short by the end of the digit string.
      {"051", "", 1, kUnsup},
      {"12", "", 0, kUnsup},
      {"1", "", 0, kNoLine},
  });
}

TEST(DisasmPrefix04, Mnemonics) {
  run({
      {"0400", "1234", 0, "ADD X,C"},
      {"0405", "0000", 0, "MOV C,X"},
      {"0406", "9999", 0, "SWA X,C"},
      {"0407", "0512", 0, "JMM 0512"},
      {"0408", "0003", 0, "MARK 0003"},
      {"0409", "0512", 0, "GR 0512"},
      {"0410", "0512", 0, "GR 0512"},
      {"0411", "1500", 0, "PRINT 1500"},
      {"0407", "", 1, "JMM "},
      {"0411", "05", 0, "PRINT 05"},
      {"0413", "0015", 0, "JMP @R15"},
      {"0413", "0107", 0, "JSR @R07"},
      {"0413", "0303", 0, "MOV R03,X"},
      {"0413", "0410", 0, "MOVD R10,X"},
      {"0413", "0712", 0, "MOV S12, M"},
      {"0413", "1509", 0, "MOV M,S09"},
      {"0413", "1600", 0, kUnsup},
      {"0413", "9905", 0, kUnsup},
      {"0413", "", 0, kUnsup},
      {"0413", "5", 0, kUnsup},
      {"0413", "05", 0, "MOV R,BD"},  // the register number is cut off, the key is whole
      {"0414", "0512", 0, "MOV Y,C0512"},
      {"0415", "1500", 0, "MOV C,Y1500"},
      {"0414", "", 0, "MOV Y,C"},
      {"0416", "0000", 0, kNoLine},
  });
}

TEST(DisasmPrefix0412, IndirectMovesAndTable) {
  run({
      {"0412", "0015", 0, "MOV Y,(R15)"},
      {"0412", "0115", 0, "MOV (R15),Y"},
      {"0412", "0203", 0, "MOV X,(R03)"},
      {"0412", "0300", 0, "MOV (R00),X"},
      {"0412", "0811", 0, "SWA R11"},
      {"0412", "0912", 0, "SWA S12"},
      {"0412", "1001", 0, "LOADR 01"},
      {"0412", "1102", 0, "SAVER 02"},
      {"0412", "0099", 0, "MOV Y,(R99)"},
      {"0412", "00", 0, "MOV Y,(R)"},
      {"0412", "1003", 5, "LOADR 03"},
      {"0412", "0400", 0, "SUB #10,E"},
      {"0412", "0401", 0, "SUB #01,E"},
      {"0412", "0409", 0, "SUB #09,E"},
      {"0412", "0700", 0, "ADD #00,E"},
      {"0412", "0708", 0, "ADD #08,E"},
      {"0412", "0709", 0, "ADD #09,E"},
      {"0412", "0411", 0, "BEQZ Y"},
      {"0412", "0510", 0, "BMI Y"},
      {"0412", "0601", 0, kUnsup},
      {"0412", "0602", 0, kUnsup},
      {"0412", "0603", 0, kUnsup},
      {"0412", "0512", 0, "SPCMD 0512"},
      {"0412", "0615", 0, "PAUSE"},
      {"0412", "0712", 0, "RTSGO"},
      {"0412", "0714", 0, "MOV X,N"},
      {"0412", "1200", 0, "STTAP"},
      {"0412", "1213", 0, "CRFS"},
      {"0412", "1300", 0, kUnsup},
      {"0412", "1400", 0, "LNCN"},
      {"0412", "1408", 0, "SETPER"},
      {"0412", "1415", 0, "SETPER"},
      {"0412", "1506", 0, "ONSEGM"},
      {"0412", "1515", 0, kUnsup},
      // Second bytes the table does not hold.
      {"0412", "1600", 0, kNoLine},
      {"0412", "0416", 0, kNoLine},
      {"0412", "1299", 3, kNoLine},
      {"0412", "", 0, kNoLine},
      {"0412", "07", 0, kNoLine},
  });
}

TEST(DisasmGroup0911, Mnemonics) {
  run({
      {"0900", "0503", 0, "ADD R05, @R03"},
      {"1100", "0503", 0, "ADD R05, R03"},
      {"0908", "0503", 0, "AND S05, @R03"},
      {"0905", "0503", 0, "MOV @R03, R05"},
      {"0913", "0503", 0, "MOV @R03, S05"},
      {"1113", "0503", 0, "MOV S03, S05"},
      {"0904", "0503", 0, "MOV  R05, @R03"},
      {"1104", "0503", 0, "MOV R05, R03"},
      {"1105", "0503", 0, "MOV R03,R05"},
      {"1012", "0503", 0, "MOV R05, \u2212(R03)"},
      {"1015", "0503", 0, "MOV (R03)+, R05"},
      {"1003", "0512", 0, "ATOI 0512"},
      {"1008", "0512", 0, "BNS #0512, S1"},
      {"1009", "0512", 0, "BNS #0512, S3"},
      {"1002", "0503", 0, "BHIS S05, S03"},
      {"1007", "0503", 0, "PRIOR S05, R03"},
      {"0910", "0503", 0, "COM @R03"},
      {"1110", "0503", 0, "COM S03"},
      {"0915", "0503", 0, "BSA S05, @R03"},
      {"1115", "0503", 0, "BSA S05, S03"},
      // BSAZ: the high tetrad hops forward from the second byte.
      {"0903", "0705", 10, "BSAZ @R05,18"},
      {"0903", "0000", 0, "BSAZ @R00,1"},
      {"1103", "1502", 100, "BSAZ R02,116"},
      {"0903", "0705", 9998, "BSAZ @R05,10006"},
      // The second byte is not checked.
      {"0900", "2099", 0, "ADD R20, @R99"},
      {"0903", "2099", 0, "BSAZ @R99,21"},
      // The digit string ends inside or before the second byte.
      {"0903", "", 0, kUnsup},
      {"1110", "", 0, kUnsup},
      {"0900", "05", 0, kUnsup},
      {"0900", "0", 0, kUnsup},
      {"0900", "051", 0, "ADD R05, @R1"},
      {"1103", "121", 0, "BSAZ R1,13"},
      // A low tetrad past "15" claims no group.
      {"0916", "0503", 40, kNoLine},
      {"1099", "0000", 0, kNoLine},
  });
}

TEST(DisasmGroup1315, Mnemonics) {
  run({
      {"1300", "0512", 0, "MOV #0512, S0"},
      {"1305", "1500", 0, "MOV #1500, S5"},
      {"1315", "0512", 0, "MOV #0512, S15"},
      {"1403", "0102", 20, "BR 39"},
      {"1402", "0102", 20, "BR 3"},
      {"1402", "0001", 0, "BR 0"},
      {"1402", "0002", 0, "BR -1"},
      {"1402", "1515", 0, "BR -254"},
      {"1403", "1515", 9998, "BR 10254"},
      {"1411", "1515", 0, "BKEY 256"},
      {"1414", "0000", 7, "BMER 8"},
      {"1407", "0305", 10, "BEV @R05 14"},
      {"1408", "1203", 10, "SOBZ R03 23"},
      {"1409", "0503", 0, "ABGE R05,R03"},
      {"1410", "0503", 0, "BGE R05,R03"},
      {"1412", "0503", 0, "MOV R05,T03"},
      {"1413", "0503", 0, "MOV T05,R03"},
      {"1400", "0512", 0, "INPO 0512"},
      {"1405", "0512", 0, "VEX 0512"},
      {"1406", "0512", 0, "PRINT #0512"},
      {"1500", "0512", 0, "INPS 0512"},
      {"1510", "0512", 0, "INPASV 0512"},
      {"1515", "0512", 0, "OUTARV 0512"},
      // Bit test: BBIC below bit tetrad 8, BBIS from 8 on; skip target +4.
      {"1415", "0305", 10, "BBIC 03,@R05 14"},
      {"1415", "0705", 10, "BBIC 07,@R05 14"},
      {"1415", "0805", 10, "BBIS 0,@R05 14"},
      {"1415", "1505", 10, "BBIS 7,@R05 14"},
      {"1415", "0000", 0, "BBIC 00,@R00 4"},
      {"1415", "9905", 0, "BBIS 91,@R05 4"},
      // No such first byte, or the second byte cut off.
      {"1316", "0512", 0, kUnsup},
      {"1599", "0512", 0, kUnsup},
      {"1415", "", 0, kUnsup},
      {"1415", "07", 0, kUnsup},
      {"1402", "", 0, kUnsup},
      {"1500", "05", 0, kUnsup},
      {"1403", "051", 0, "BR 82"},
      {"1600", "0512", 40, kNoLine},
  });
}

// An instruction without a line still takes both of its bytes: the next
// line shows the address two higher.
TEST(DisasmSkips, AddressCountsOn) {
  struct Program {
    std::string_view digits;
    std::string_view listing;
  };
  const Program programs[] = {
      {"160000000511", "2      [. 0511      RTS\n"},
      {"091605030511", "2      [. 0511      RTS\n"},
      {"041216000511", "2      [. 0511      RTS\n"},
      {"0412", ""},
      {"141503050511", "0      .5 1415 0305 BBIC 03,@R05 4\n2      [. 0511      RTS\n"},
      {"06000407", "0      \u042e. 0600      ADD X,Y\n1      G. 0407  JMM \n"},
  };
  for (const Program& p : programs) {
    std::string out;
    decode_loop(p.digits, out);
    EXPECT_EQ(out, p.listing) << p.digits;
  }
}

}  // namespace
}  // namespace irga5::disasm
