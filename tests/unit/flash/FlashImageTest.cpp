// The image kup-flash loads: the embedded one, a table, or an Intel HEX file built into one,
// and every way a file can be refused before any port is opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "single/FlashImage.h"
#include "tests/support/IntelHexText.h"
#include "tests/support/TempDir.h"
#include "update/FirmwareImage.h"
#include "update/Sha256.h"

namespace kup::flash {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// A block record made by hand: the block number low byte first, the 64 bytes, and the
// checksum that makes 0x40, the head bytes and the record sum to 0.
void AddRecord(Bytes& table, std::uint16_t number, const Bytes& data) {
  // Start of the new record in the table. The padding length and the data pointer below are both
  // counted from it, so records can be appended to a table that already holds others.
  const std::size_t at = table.size();
  table.push_back(static_cast<std::uint8_t>(number & 0xFF));
  table.push_back(static_cast<std::uint8_t>(number >> 8));
  table.insert(table.end(), data.begin(), data.end());
  // Short data is filled up with 0xFF: {0xA5, 0x5A} becomes those two bytes and 62 of 0xFF. Data
  // longer than a block would be cut to 64 bytes here.
  table.resize(at + 2 + update::BlockDataSize, 0xFF);
  table.push_back(0);
  // The record points straight into the table's storage, so it is made only after the last
  // push_back: growing the vector may move its bytes and leave the pointer dangling.
  const update::BlockRecord block{number, table.data() + at + 2, at};
  // The cast keeps the low byte, so a sum of 0, which gives 0x100, ends up as a checksum of 0.
  table.back() = static_cast<std::uint8_t>(0x100 - update::BlockSum(block));
}

// Three bytes at the start of chip 1 and two at 0x10040 in chip 2 (block 1025).
std::string SampleHex() {
  using namespace image::test;
  // The linear record supplies the upper 16 address bits for the data after it: 0x0001 and 0x0040
  // make 0x10040, which divided by 64 is block 1025. The text has four lines, and the refusals
  // below count on that order.
  return Data(0x0000, {0x11, 0x22, 0x33}) + Linear(0x0001) + Data(0x0040, {0xA5, 0x5A}) + EndOfFile;
}

// The table that file makes with the chip mask given.
Bytes SampleTable(std::uint8_t chipMask) {
  // Layout: one chip mask byte, the records in ascending block order, then two 0xFF bytes where
  // the next block number would stand, as the terminator. With two records that is 1 + 2 * 67 + 2
  // = 137 bytes.
  Bytes table{chipMask};
  AddRecord(table, 0, {0x11, 0x22, 0x33});
  AddRecord(table, 1025, {0xA5, 0x5A});
  table.insert(table.end(), {0xFF, 0xFF});
  return table;
}

// Offset of record k, past the mask byte. Records are 67 bytes long (number 2, data 64, checksum
// 1), so records 0 and 1 start at 1 and 68, and RecordAt(2) = 135 is where the terminator of the
// sample table stands. The expected messages name these offsets.
constexpr std::size_t RecordAt(std::size_t k) { return 1 + k * update::BlockRecordSize; }

// Built from the iterator range, not from a C string, so zero bytes in a table stay in the text.
std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Binary mode keeps a 0x0A in a table from becoming CR LF on Windows. The stream is closed on
// return, so the content is in the file before it is loaded.
void Write(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Everything one call of LoadFlashImage hands back, so that a test can check the image and the
// error text together with the result.
struct Loaded {
  ImageLoad result;
  FlashImage image;
  std::string error;
};

// Sets just the path and the mask and calls LoadFlashImage directly, without going through
// ParseOptions. That way a test can combine a mask with any kind of file.
Loaded Load(const std::string& path, std::optional<std::uint8_t> chipMask = std::nullopt) {
  Options options;
  options.image = path;
  options.chipMask = chipMask;
  Loaded loaded{};
  loaded.result = LoadFlashImage(options, loaded.image, loaded.error);
  return loaded;
}

// An empty image option selects the embedded table. Its path stays empty, and the record count,
// mask and digest must agree with what the update functions say of the same bytes.
TEST(LoadFlashImage, WithoutAFileTakesTheEmbeddedImage) {
  Options options;
  FlashImage image;
  std::string error;
  ASSERT_EQ(LoadFlashImage(options, image, error), ImageLoad::Loaded) << error;
  const auto embedded = update::FirmwareImage();
  EXPECT_EQ(image.table, Bytes(embedded.begin(), embedded.end()));
  EXPECT_EQ(image.path, "");
  EXPECT_EQ(image.blockRecords, update::FirmwareBlockRecordCount());
  EXPECT_EQ(image.chipMask, update::ImageChipMask(embedded));
  EXPECT_EQ(image.sha256, update::Sha256Hex(embedded));
}

// What a file that is accepted gives: the table, its figures and its digest.
TEST(LoadFlashImage, TakesATableOrAnIntelHexFileBuiltIntoOne) {
  struct Case {
    const char* what;
    std::string content;
    std::optional<std::uint8_t> chipMask;
    Bytes table;  // expected
    int blockRecords;
  };
  // Mask and terminator with no record between them: a valid table with a block record count of 0,
  // unlike the empty file refused further down.
  Bytes noRecords{0x06, 0xFF, 0xFF};
  const Case cases[] = {
      {"a table", Text(SampleTable(0x06)), std::nullopt, SampleTable(0x06), 2},
      // 0x3A is ':', the first byte of every Intel HEX file; the table is still a table.
      {"a table whose chip mask is ':'", Text(SampleTable(0x3A)), std::nullopt, SampleTable(0x3A), 2},
      {"a table that only erases", Text(noRecords), std::nullopt, noRecords, 0},
      {"Intel HEX", SampleHex(), 0x06, SampleTable(0x06), 2},
      // The chip mask is the one given, not the chips that hold data.
      {"Intel HEX with another mask", SampleHex(), 0x80, SampleTable(0x80), 2},
      {"Intel HEX with CR LF and a blank line first",
       "\r\n" +
           [] {
             // Each LF becomes CR LF. With the blank line in front, the file no longer starts with
             // ':', yet it must still be taken as Intel HEX and give the same table.
             std::string text;
             for (const char c : SampleHex()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return text;
           }(),
       0x06, SampleTable(0x06), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so no case can load the file of the one before.
    test::TempDir dir;
    const std::string path = dir / "image";
    Write(path, c.content);
    const Loaded loaded = Load(path, c.chipMask);
    ASSERT_EQ(loaded.result, ImageLoad::Loaded) << loaded.error;
    EXPECT_EQ(loaded.image.table, c.table);
    EXPECT_EQ(loaded.image.path, path);
    EXPECT_EQ(loaded.image.blockRecords, c.blockRecords);
    // The mask is the table's first byte, whether it came with the file or from the option.
    EXPECT_EQ(loaded.image.chipMask, c.table[0]);
    // The digest is taken over the finished table, not over the file as read. The sample therefore
    // has the same digest as a table, as Intel HEX with mask 0x06, and with either kind of line
    // end.
    EXPECT_EQ(loaded.image.sha256, update::Sha256Hex(c.table));
    EXPECT_EQ(loaded.image.sha256.size(), 64u);
    EXPECT_EQ(loaded.image.sha256.find_first_not_of("0123456789abcdef"), std::string::npos) << loaded.image.sha256;
  }
}

// One file that must be refused. The path is made by a function because the directory exists only
// once the loop below reaches the case.
struct Refusal {
  const char* what;
  std::function<std::string(const test::TempDir&)> make;  // the path to give
  std::optional<std::uint8_t> chipMask;
  ImageLoad result;
  std::vector<std::string> says;  // in this order; the file is named "image"
};

std::string File(const test::TempDir& dir, const std::string& content) {
  const std::string path = dir / "image";
  Write(path, content);
  return path;
}

// Starts from the valid sample table and applies one change, so the change alone accounts for the
// refusal.
std::string Table(const test::TempDir& dir, const std::function<void(Bytes&)>& change) {
  Bytes table = SampleTable(0x06);
  change(table);
  return File(dir, Text(table));
}

// Taken from the system at run time, since the wording differs between platforms.
std::string SystemText(int error) { return std::strerror(error); }

// The system's own words for a file that is not there, as the file system library gives them.
std::string MissingText() {
  // The parent directory is missing as well, so the status query fails and fills the code.
  std::error_code code;
  (void)std::filesystem::status(std::filesystem::temp_directory_path() / "kup-no-such-file" / "x", code);
  return code.message();
}

// Files that cannot be read and files with bad content both give Damaged. WrongUsage is kept for a
// chip mask that is missing for Intel HEX or given with a table.
TEST(LoadFlashImage, RefusesADamagedOrUnreadableFileNamingItAndTheFirstDamagedRecord) {
  using namespace image::test;
  const Refusal refusals[] = {
      {"a missing file",
       [](const auto& d) { return d / "absent.bin"; },
       std::nullopt,
       ImageLoad::Damaged,
       {"cannot read ", "absent.bin: " + MissingText()}},
      {"a directory",
       [](const auto& d) { return d.Path().string(); },
       std::nullopt,
       ImageLoad::Damaged,
       {"cannot read ", ": " + SystemText(EISDIR)}},
      {"an empty file",
       [](const auto& d) { return File(d, ""); },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged: the image is empty"}},
      {"a data byte flipped",
       [](const auto& d) { return Table(d, [](Bytes& t) { t[RecordAt(1) + 20] ^= 0x04; }); },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged at block record 1 (flash address 0x10040): ", "damaged record 1 (block 1025, offset 68)"}},
      {"two records damaged: the first is named",
       [](const auto& d) {
         return Table(d, [](Bytes& t) {
           // The later record is damaged first, in its checksum byte (2 + 64 = 66), and the
           // earlier one in its first data byte. The message must still name record 0, so the
           // order of the table counts.
           t[RecordAt(1) + 66] ^= 0x01;
           t[RecordAt(0) + 2] ^= 0x80;
         });
       },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged at block record 0 (flash address 0x00000): "}},
      {"a block number changed",
       [](const auto& d) { return Table(d, [](Bytes& t) { t[RecordAt(1)] = 0x02; }); },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged at block record 1 (flash address 0x10080): "}},
      {"blocks out of order",
       [](const auto& d) {
         // AddRecord gives both records a right checksum, so nothing but the order, 1025 before 0,
         // is wrong.
         Bytes table{0x06};
         AddRecord(table, 1025, {1});
         AddRecord(table, 0, {2});
         table.insert(table.end(), {0xFF, 0xFF});
         return File(d, Text(table));
       },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged at block record 1 (flash address 0x00000): ", "block numbers must ascend"}},
      {"cut short inside a record",
       [](const auto& d) { return Table(d, [](Bytes& t) { t.resize(RecordAt(1) + 40); }); },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged at block record 1 (flash address 0x10040): ", "the table ends at offset 68"}},
      {"no terminator",
       [](const auto& d) { return Table(d, [](Bytes& t) { t.resize(RecordAt(2)); }); },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged: the table ends at offset 135"}},
      {"bytes after the terminator",
       [](const auto& d) { return Table(d, [](Bytes& t) { t.push_back(0x00); }); },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is damaged: the table goes on after the terminator"}},
      {"larger than any input",
       [](const auto& d) {
         const std::string path = File(d, "");
         // One byte over 64 MiB, that is 67108865 bytes, made by extending the empty file instead
         // of writing the content.
         std::filesystem::resize_file(path, (64u << 20) + 1);
         return path;
       },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is too large"}},
      // Said by its size, before a byte of it is read.
      {"a sparse file of a gigabyte",
       [](const auto& d) {
         const std::string path = File(d, "");
         std::filesystem::resize_file(path, 1u << 30);
         return path;
       },
       std::nullopt,
       ImageLoad::Damaged,
       {"image is too large for an image: 1073741824 bytes"}},
      {"Intel HEX with a wrong checksum",
       [](const auto& d) {
         std::string text = SampleHex();
         // ":02004000" is nine characters long, so offset 10 is the second data digit: the 5 of A5
         // becomes 4. The digit is still valid hex, which leaves the checksum as the thing that
         // fails.
         text[text.find(":02004000") + 10] ^= 0x01;  // a data digit of the third line
         return File(d, text);
       },
       0x06,
       ImageLoad::Damaged,
       {"image: line 3: checksum"}},
      {"Intel HEX without its end",
       [](const auto& d) {
         // One data line and nothing after it: the line named is 2, where the next record was
         // expected.
         return File(d, Data(0, {1, 2}));
       },
       0x06,
       ImageLoad::Damaged,
       {"image: line 2: the file ends without an end-of-file record"}},
      {"Intel HEX without data",
       [](const auto& d) { return File(d, EndOfFile); },
       0x06,
       ImageLoad::Damaged,
       {"image holds no data"}},
      {"Intel HEX beyond the loader's reach",
       [](const auto& d) { return File(d, Linear(0x0007) + Data(0, {1}) + EndOfFile); },
       0x06,
       ImageLoad::Damaged,
       {"image: line 2: data at 0x70000 is out of the loader's reach"}},
      {"Intel HEX without --chip-mask",
       [](const auto& d) { return File(d, SampleHex()); },
       std::nullopt,
       ImageLoad::WrongUsage,
       {"image is an Intel HEX file: --chip-mask"}},
      {"a table with --chip-mask",
       [](const auto& d) { return File(d, Text(SampleTable(0x06))); },
       0x06,
       ImageLoad::WrongUsage,
       {"image is an image table, not an Intel HEX file", "without --chip-mask"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    test::TempDir dir;
    const std::string path = r.make(dir);
    const Loaded loaded = Load(path, r.chipMask);
    EXPECT_EQ(loaded.result, r.result);
    // Each refusal has to name the path in full, whatever its reason. The parts that begin with
    // "image" also check that the message follows the file name directly.
    EXPECT_THAT(loaded.error, HasSubstr(path));
    // The search for each part starts behind the one found before, which enforces the order. A
    // part that is not found leaves the position alone, so the later parts are still checked.
    std::size_t at = 0;
    for (const std::string& part : r.says) {
      const std::size_t found = loaded.error.find(part, at);
      EXPECT_NE(found, std::string::npos) << "'" << part << "', in this order, in: " << loaded.error;
      if (found != std::string::npos) at = found + part.size();
    }
    // The image passed in was empty and must stay so on every refusal, wrong usage included.
    EXPECT_TRUE(loaded.image.table.empty()) << "nothing is loaded";
  }
}

#ifndef _WIN32
TEST(LoadFlashImage, RefusesAFileItMayNotReadWithTheSystemsText) {
  // Root is not held back by permission bits, so the load would succeed and the test would fail
  // for no reason.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  test::TempDir dir;
  const std::string path = File(dir, Text(SampleTable(0x06)));
  // Takes the read permission from the owner too, who is the user running the test.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const Loaded loaded = Load(path);
  EXPECT_EQ(loaded.result, ImageLoad::Damaged);
  // Compared as a whole, so the text may hold nothing beyond the path and the system's reason.
  EXPECT_EQ(loaded.error, "cannot read " + path + ": " + SystemText(EACCES));
}
#endif

}  // namespace
}  // namespace kup::flash
