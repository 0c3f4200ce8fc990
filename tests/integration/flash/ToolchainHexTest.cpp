// Intel HEX files as the toolchains write them, made here by objcopy and srec_cat from bytes of
// the test's own: kup-mkimage and kup-flash --image make of each the very table that a builder
// written here, from the same bytes, makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "FileContents.h"
#include "Spawn.h"
#include "TempDir.h"
#include "update/Sha256.h"

namespace kup::test {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Three runs of bytes: at the start of chip 1, across the line of chips 1 and 2 (where a file
// must change its base), and in chip 6 at an odd address. Chips 1, 2 and 6: mask 0x46.
struct Run {
  std::uint32_t address;
  Bytes bytes;
};
constexpr const char* ChipMask = "0x46";

std::vector<Run> Runs() {
  std::mt19937 draw(20270104);  // fixed: the same bytes every time
  std::vector<Run> runs = {{0x00000, Bytes(291)}, {0x0FFF0, Bytes(300)}, {0x5A123, Bytes(100)}};
  for (Run& run : runs)
    std::generate(run.bytes.begin(), run.bytes.end(), [&draw] { return static_cast<std::uint8_t>(draw()); });
  return runs;
}

// The table by the loader's layout, written here without the project's builder: the chip mask,
// a record per 64-byte block that holds data (its number low byte first, the 64 bytes with
// 0xFF where nothing was written, a checksum), ascending, and the terminator FFFF. The checksum
// makes the sum of the loader's data record zero: its count 0x40, the address bytes of the
// block's offset in its 64 KiB, its type byte (the block number's high byte) and the 64 bytes.
Bytes TableOf(const std::vector<Run>& runs, std::uint8_t chipMask) {
  std::map<std::uint32_t, Bytes> blocks;
  for (const Run& run : runs) {
    for (std::size_t i = 0; i < run.bytes.size(); ++i) {
      const std::uint32_t address = run.address + static_cast<std::uint32_t>(i);
      Bytes& block = blocks.try_emplace(address / 64, Bytes(64, 0xFF)).first->second;
      block[address % 64] = run.bytes[i];
    }
  }
  Bytes table{chipMask};
  for (const auto& [number, data] : blocks) {
    table.push_back(static_cast<std::uint8_t>(number));
    table.push_back(static_cast<std::uint8_t>(number >> 8));
    const std::uint32_t offset = number * 64 % 0x10000;
    unsigned sum = 0x40 + (offset >> 8) + (offset & 0xFF) + (number >> 8);
    for (std::uint8_t byte : data) {
      table.push_back(byte);
      sum += byte;
    }
    table.push_back(static_cast<std::uint8_t>(0x100 - sum % 0x100));
  }
  table.push_back(0xFF);
  table.push_back(0xFF);
  return table;
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The folder a case works in: the runs as binary files, and the tools that write HEX of them.
class Workshop {
 public:
  Workshop() {
    for (std::size_t i = 0; i < runs_.size(); ++i) WriteAll(Bin(i), Text(runs_[i].bytes));
  }
  const std::vector<Run>& Runs() const { return runs_; }
  std::string Bin(std::size_t i) const { return dir_ / ("run" + std::to_string(i) + ".bin"); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  // A tool's run that must succeed: its failure fails the case with what it said.
  static void Tool(const std::string& program, const std::vector<std::string>& args) {
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " is missing (scripts/bootstrap installs it)";
    const Ran ran = RunToEnd(program, args);
    ASSERT_EQ(ran.code, 0) << program << ": " << ran.err;
  }

  // objcopy from an ELF file whose sections hold the runs, as a firmware build has it.
  void Objcopy(const std::string& hex, const std::string& start) const {
    const std::string elf = *this / "firmware.elf";
    // The first run's section lies at address 0, where objcopy puts a binary's.
    std::vector<std::string> args = {"-I",          "binary", "-O", "elf32-i386", "--rename-section",
                                     ".data=.run0", Bin(0),   elf};
    ASSERT_NO_FATAL_FAILURE(Tool(KUP_OBJCOPY, args));
    for (std::size_t i = 1; i < runs_.size(); ++i) {
      const std::string name = ".run" + std::to_string(i);
      ASSERT_NO_FATAL_FAILURE(
          Tool(KUP_OBJCOPY, {"--add-section", name + "=" + Bin(i), "--set-section-flags", name + "=alloc,load,contents",
                             "--change-section-address", name + "=" + std::to_string(runs_[i].address), elf}));
    }
    args = {"-O", "ihex"};
    if (!start.empty()) args.insert(args.end(), {"--set-start", start});
    args.insert(args.end(), {elf, hex});
    ASSERT_NO_FATAL_FAILURE(Tool(KUP_OBJCOPY, args));
  }

  // srec_cat of the binary runs put at their addresses, with the output options given.
  void SrecCat(const std::string& hex, const std::vector<std::string>& options) const {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < runs_.size(); ++i)
      args.insert(args.end(), {Bin(i), "-binary", "-offset", std::to_string(runs_[i].address)});
    args.insert(args.end(), {"-o", hex, "-intel"});
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_NO_FATAL_FAILURE(Tool(KUP_SREC_CAT, args));
  }

 private:
  TempDir dir_{"kup-toolchain-hex-"};
  std::vector<Run> runs_ = kup::test::Runs();
};

struct Shape {
  const char* what;
  std::function<void(const Workshop&, const std::string& hex)> make;
  // What the file must hold for the case to mean anything: record types, line ends, record
  // lengths, checked in the file the tool wrote.
  std::vector<std::string> holds;
  std::string start;  // how kup-mkimage shows its start address; empty: the file has none
};

void LowerCase(const std::string& path) {
  std::string text = ReadAll(path);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  WriteAll(path, text);
}

const Shape Shapes[] = {
    // objcopy puts everything below 1 MiB by segment (02) and its start as CS:IP (03), and
    // ends its lines with CR LF.
    {"objcopy from an ELF, with its start",
     [](const Workshop& w, const std::string& hex) { w.Objcopy(hex, "0x12345"); },
     {":020000021000EC\r\n", ":04A18300", ":040000031000234581\r\n"},
     "1000:2345 (record type 03)"},
    {"objcopy from an ELF without a start",
     [](const Workshop& w, const std::string& hex) { w.Objcopy(hex, ""); },
     {":020000021000EC\r\n", ":030120"},
     ""},
    {"srec_cat, 16-byte records, linear addresses, a start",
     [](const Workshop& w, const std::string& hex) {
       w.SrecCat(hex, {"-Output_Block_Size", "16", "-execution-start-address", "0x08000121"});
     },
     {":020000040001F9\n", ":10FFF000", ":0400000508000121CD\n"},
     "0x08000121 (record type 05)"},
    {"srec_cat, 255-byte records, CR LF",
     [](const Workshop& w, const std::string& hex) {
       w.SrecCat(hex, {"-Output_Block_Size", "255", "-line-termination=crlf", "-execution-start-address", "0"});
     },
     {":020000040001F9\r\n", ":FF000000", ":0400000500000000F7\r\n"},
     "0x00000000 (record type 05)"},
    {"srec_cat, segment addresses",
     [](const Workshop& w, const std::string& hex) {
       w.SrecCat(hex, {"-address-length=3", "-execution-start-address", "0x01000100"});
     },
     {":020000021000EC\n", ":0400000301000100F7\n"},
     "0100:0100 (record type 03)"},
    {"srec_cat, 24-byte lines in lower case, no start",
     [](const Workshop& w, const std::string& hex) {
       w.SrecCat(hex, {"-line-length=59"});
       LowerCase(hex);
     },
     {":020000040001f9\n", ":18000000"},
     ""},
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.what; }

class ToolchainHex : public ::testing::TestWithParam<Shape> {};

TEST_P(ToolchainHex, BuildsTheTableOfTheBytesGiven) {
  const Shape& shape = GetParam();
  const Workshop w;
  const std::string hex = w / "firmware.hex";
  ASSERT_NO_FATAL_FAILURE(shape.make(w, hex));
  const std::string written = ReadAll(hex);
  for (const std::string& part : shape.holds) EXPECT_THAT(written, HasSubstr(part)) << "the tool wrote:\n" << written;
  const Bytes expected = TableOf(w.Runs(), 0x46);

  const std::string table = w / "firmware.bin";
  const Ran made = RunToEnd(KUP_MKIMAGE, {"--chip-mask", ChipMask, "-o", table, hex});
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.err, "");
  const std::string records = std::to_string((expected.size() - 3) / 67);
  EXPECT_EQ(made.out, table + ": " + records + " block records, " + std::to_string(expected.size()) + " bytes\n" +
                          (shape.start.empty() ? "" : hex + ": start address " + shape.start + " ignored\n"));
  EXPECT_TRUE(ReadAll(table) == Text(expected)) << "kup-mkimage's table differs from the bytes given";

  // kup-flash takes the file as it is, loads it into a simulated device that expects it, and
  // reports the table's own hash.
  const std::string report = w / "report.jsonl";
  const Ran flash =
      RunToEnd(KUP_FLASH, {"--simulate", "--quiet", "--image", hex, "--chip-mask", ChipMask, "--report", report});
  EXPECT_EQ(flash.code, 0) << flash.err;
  EXPECT_THAT(flash.err, HasSubstr("kup-flash: simulated device: updated correctly"));
  EXPECT_THAT(ReadAll(report), HasSubstr("\"sha256\":\"" + update::Sha256Hex(expected) + "\""));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolchainHex, ::testing::ValuesIn(Shapes),
                         [](const ::testing::TestParamInfo<Shape>& param) {
                           std::string name;
                           for (const char* p = param.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace kup::test
