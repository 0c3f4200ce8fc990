/*
 * Checks a reader that takes a whole Intel HEX text at once and turns its records into a sparse
 * set of addressed bytes. Each text goes to Read on a new reader, since the written bytes, the
 * start address and the error are all asked of that reader afterwards. A refused text is judged by
 * the exact wording of Error, an accepted one by Written, Byte, BytesWritten and Start. The texts
 * are put together from record helpers, or written out raw where the digits themselves are the
 * point.
 */
#include "update/image/IntelHexReader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/IntelHexText.h"

namespace kup::image {
namespace {

using test::Data;
using test::EndOfFile;
using test::Linear;
using test::Segment;

TEST(IntelHexReader, RefusesBadInputNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  // Columns count from 1 with the colon included, so the G of ':00000001FG' is at column 11. A
  // linear base is the value times 0x10000 and a segment base the value times 16, so
  // Linear(0x0007) and Segment(0x7000) both mean 0x70000. An out-of-reach message names the first
  // byte that does not fit, not the start of its record: of two bytes from 0x6FFFF on, the second
  // is named.
  const Case cases[] = {
      {"empty file", "", "line 1: the file ends without an end-of-file record (type 01)"},
      {"no end record", Data(0, {1, 2}) + "\n", "line 3: the file ends without an end-of-file record (type 01)"},
      {"no colon", "X00000001FF\n", "line 1: a record must begin with ':', not 'X'"},
      {"leading blank", " :00000001FF\n", "line 1: a record must begin with ':', not byte 0x20"},
      {"binary", std::string("\0\x01\x02", 3), "line 1: a record must begin with ':', not byte 0x00"},
      {"not hex", "\n\n:00000001FG\n", "line 3: 'G' at column 11 is not a hex digit"},
      {"blank inside", ":0000 0001FF\n", "line 1: byte 0x20 at column 6 is not a hex digit"},
      {"odd digits", ":00000001F\n", "line 1: odd number of hex digits"},
      {"too short", ":00000001\n", "line 1: too short for a record"},
      {"count above data", ":02000000AA54\n", "line 1: byte count 2 does not match the 1 data bytes of the record"},
      {"count below data", ":00000000AA56\n", "line 1: byte count 0 does not match the 1 data bytes of the record"},
      {"checksum", Data(0, {1}) + ":10000000000102030405060708090A0B0C0D0E0F77\n" + EndOfFile,
       "line 2: checksum 0x77 is wrong, the record needs 0x78"},
      {"unknown record type", test::HexLine(0x06, 0, {0, 0, 1, 0}) + EndOfFile,
       "line 1: record type 06 is not supported (only 00 to 05)"},
      {"short start segment address", test::HexLine(0x03, 0, {0x10, 0, 0}) + EndOfFile,
       "line 1: a start address record (type 03) needs 4 data bytes, not 3"},
      {"long start linear address", test::HexLine(0x05, 0, {0, 0, 1, 0, 0}) + EndOfFile,
       "line 1: a start address record (type 05) needs 4 data bytes, not 5"},
      {"start address without data", ":00000005FB\n" + EndOfFile,
       "line 1: a start address record (type 05) needs 4 data bytes, not 0"},
      {"start address with a bad sum", ":0400000300001000E8\n" + EndOfFile,
       "line 1: checksum 0xE8 is wrong, the record needs 0xE9"},
      {"two start addresses",
       test::HexLine(0x03, 0, {0, 0, 1, 0}) + Data(0, {1}) + test::HexLine(0x05, 0, {0, 0, 1, 0}) + EndOfFile,
       "line 3: a second start address record"},
      {"end record with data", ":0100000100FE\n", "line 1: the end-of-file record carries data"},
      {"short address record", ":0100000400FB\n" + EndOfFile,
       "line 1: an address record (type 04) needs 2 data bytes, not 1"},
      {"long segment record", test::HexLine(0x02, 0, {0, 0, 0}) + EndOfFile,
       "line 1: an address record (type 02) needs 2 data bytes, not 3"},
      {"address record with address", test::HexLine(0x04, 0x0010, {0, 1}) + EndOfFile,
       "line 1: the address field of an address record must be 0000"},
      {"record after the end", EndOfFile + Data(0, {1}), "line 2: record after the end-of-file record"},
      {"beyond the seventh chip", Linear(0x0007) + Data(0, {1}) + EndOfFile,
       "line 2: data at 0x70000 is out of the loader's reach (0x00000 to 0x6FFFF)"},
      {"running over the end", Linear(0x0006) + Data(0xFFFF, {1, 2}) + EndOfFile,
       "line 2: data at 0x70000 is out of the loader's reach (0x00000 to 0x6FFFF)"},
      {"segment beyond", Segment(0x7000) + Data(0x0000, {1}) + EndOfFile,
       "line 2: data at 0x70000 is out of the loader's reach (0x00000 to 0x6FFFF)"},
      {"far away", Linear(0xFFFF) + Data(0xFFF0, {1}) + EndOfFile,
       "line 2: data at 0xFFFFFFF0 is out of the loader's reach (0x00000 to 0x6FFFF)"},
      {"written twice", Data(0x0000, {1, 2, 3, 4}) + Data(0x0003, {5}) + EndOfFile,
       "line 2: the byte at 0x00003 is written twice"},
      {"twice through another base", Linear(1) + Data(0x0010, {1}) + Segment(0x1000) + Data(0x0010, {2}) + EndOfFile,
       "line 4: the byte at 0x10010 is written twice"},
      {"twice by a segment's wrap", Segment(0x1000) + Data(0x0000, {1}) + Data(0xFFFF, {2, 3}) + EndOfFile,
       "line 3: the byte at 0x10000 is written twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IntelHexReader reader;
    EXPECT_FALSE(reader.Read(c.text));
    EXPECT_EQ(reader.Error(), c.error);
  }
}

TEST(IntelHexReader, PlacesDataByLinearAndSegmentAddresses) {
  // The record at 0x1234 is well formed but empty, so it must be accepted and add nothing to the
  // byte count.
  const std::string text = Data(0x0000, {0x11, 0x12}) + Linear(0x0001) +
                           Data(0xFFFF, {0x21, 0x22}) +                    // runs on into 0x20000
                           Segment(0x3000) + Data(0xFFFF, {0x31, 0x32}) +  // wraps to 0x30000
                           Linear(0x0006) + Data(0xFFFF, {0x6F}) +         // the last byte in reach
                           Data(0x1234, {}) + EndOfFile;
  IntelHexReader reader;
  ASSERT_TRUE(reader.Read(text)) << reader.Error();
  const std::pair<std::uint32_t, std::uint8_t> expected[] = {
      {0x00000, 0x11}, {0x00001, 0x12}, {0x1FFFF, 0x21}, {0x20000, 0x22},
      {0x3FFFF, 0x31}, {0x30000, 0x32}, {0x6FFFF, 0x6F},
  };
  for (const auto& [address, value] : expected) {
    EXPECT_TRUE(reader.Written(address)) << std::hex << address;
    EXPECT_EQ(reader.Byte(address), value) << std::hex << address;
  }
  EXPECT_EQ(reader.BytesWritten(), std::size(expected));
  EXPECT_FALSE(reader.Written(0x00002));
  // A byte no record wrote reads as 0xFF, so Byte alone cannot tell a gap from a written 0xFF;
  // Written can.
  EXPECT_EQ(reader.Byte(0x00002), 0xFF);
  EXPECT_FALSE(reader.Written(0x40000)) << "a segment's data does not run past its 64 KiB";
  EXPECT_FALSE(reader.Written(0x70000));
}

TEST(IntelHexReader, TakesTheCommonWaysOfWritingAFile) {
  // CR LF, lower case, blanks at line ends and blank lines.
  const std::string text = "\r\n:0400100001020304e2  \r\n\r\n:00000001ff\t\r\n\n";
  IntelHexReader reader;
  ASSERT_TRUE(reader.Read(text)) << reader.Error();
  EXPECT_EQ(reader.BytesWritten(), 4u);
  // The record starts at 0x10, so its fourth byte stands at 0x13.
  EXPECT_EQ(reader.Byte(0x13), 0x04);
}

TEST(IntelHexReader, KeepsAStartAddressAndPlacesNothingByIt) {
  struct Case {
    const char* what;
    std::string record;
    std::uint8_t type;
    std::uint32_t value;
    const char* shown;
  };
  // A type 03 value keeps the two halves side by side, 0x1000 above 0x2345, and is not folded into
  // the linear address 0x12345. The last case sets the address field to 0x1234, which is accepted
  // here although an address record (02 or 04) is refused for the same thing.
  const Case cases[] = {
      // As objcopy writes them: 03 below 1 MiB, 05 above; the address field left 0000.
      {"segment:offset", ":040000031000234581\n", 0x03, 0x10002345, "1000:2345 (record type 03)"},
      {"linear", ":0400000508000121CD\n", 0x05, 0x08000121, "0x08000121 (record type 05)"},
      {"lower case, an address field set", ":04123405ffffffffb5\n", 0x05, 0xFFFFFFFF, "0xFFFFFFFF (record type 05)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IntelHexReader reader;
    // Before the data and after it: it moves no base and writes no byte.
    ASSERT_TRUE(reader.Read(c.record + Linear(0x0001) + Data(0x0010, {0xA5}) + EndOfFile)) << reader.Error();
    // An empty optional has to stop the test here, because the next checks dereference it.
    ASSERT_TRUE(reader.Start().has_value());
    EXPECT_EQ(reader.Start()->type, c.type);
    EXPECT_EQ(reader.Start()->value, c.value);
    EXPECT_EQ(StartAddressText(*reader.Start()), c.shown);
    // The four bytes of the start record are not counted, just the 0xA5.
    EXPECT_EQ(reader.BytesWritten(), 1u);
    EXPECT_EQ(reader.Byte(0x10010), 0xA5);
  }
  IntelHexReader none;
  ASSERT_TRUE(none.Read(Data(0, {1}) + EndOfFile));
  EXPECT_FALSE(none.Start().has_value());
}

TEST(IntelHexReader, ReachIsKeptBelowTheTerminatorBlock) {
  // The argument is the reach in bytes: 64 admits 0x00 to 0x3F, and 0x40 is the first address
  // refused.
  IntelHexReader small(64);
  EXPECT_FALSE(small.Read(Data(0x0040, {1}) + EndOfFile));
  EXPECT_EQ(small.Error(), "line 1: data at 0x00040 is out of the loader's reach (0x00000 to 0x0003F)");

  IntelHexReader huge(0xFFFFFFFF);
  // Blocks are 64 bytes long and have 16-bit numbers, with 0xFFFF kept for the terminator. That
  // leaves blocks 0 to 0xFFFE, 0xFFFF * 64 = 0x3FFFC0 bytes, and a larger request is cut down to
  // this.
  EXPECT_EQ(huge.Reach(), 0xFFFFu * 64u);
  EXPECT_FALSE(huge.Read(Linear(0x003F) + Data(0xFFC0, {1}) + EndOfFile));
  EXPECT_EQ(huge.Error(), "line 2: data at 0x3FFFC0 is out of the loader's reach (0x00000 to 0x3FFFBF)");
}

}  // namespace
}  // namespace kup::image
