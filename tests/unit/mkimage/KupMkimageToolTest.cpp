// kup-mkimage run as a program: its exit codes, its messages and the files it leaves.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "platform/Comm.h"
#include "tests/support/FileContents.h"
#include "tests/support/ShippedImage.h"
#include "tests/support/TempDir.h"
#include "update/FirmwareImage.h"

namespace {

namespace fs = std::filesystem;
using kup::test::ReadAll;
using kup::test::WriteAll;

const fs::path Resources = KUP_RESOURCES;

// A program's captured output, its line ends as C++ writes them (text mode: CR LF on Windows).
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  // Inserting an empty buffer sets the fail bit of the string stream, but str() still gives the
  // empty string, so a program that printed nothing yields "".
  text << in.rdbuf();
  return text.str();
}

#ifdef _WIN32
// cmd's exit code when the command line names no program it can start.
constexpr int CmdFoundNoProgram = 9009;
#endif

// What one run leaves to be checked. Exit code 0 is success, 1 a refused input, output or image, 2
// wrong usage; outside Windows, -1 stands for a run that gave no exit code.
struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the built program through the system's shell, inside a folder that belongs to one test:
// GoogleTest makes a new fixture object, and with it a new dir_, for each test. In gives a path in
// that folder, Q quotes it for the command line, Mkimage runs the program and collects its output,
// and Files then shows what is left. A test therefore puts its inputs down first, runs, and
// compares the folder's whole content to catch forgotten temp files.
class KupMkimage : public ::testing::Test {
 protected:
  fs::path In(const std::string& name) const { return dir_.Path() / name; }

  // args are put on a shell command line as they are; paths are quoted by the caller.
  ToolRun Mkimage(const std::string& args) const {
    // The captures lie in the test's own folder, so they must be gone again before the caller
    // lists it with Files().
    const fs::path out = In(".stdout");
    const fs::path err = In(".stderr");
    // The program and both capture paths are quoted because they may hold blanks. args is not, so
    // a test can pass several options at once or bring its own quotes.
    std::string command =
        std::string("\"") + KUP_MKIMAGE + "\" " + args + " >\"" + out.string() + "\" 2>\"" + err.string() + "\"";
#ifdef _WIN32
    // cmd /c drops the first and the last quote of a line that begins with one, and gives
    // the program's exit code as it is.
    command = "\"" + command + "\"";
    // The retry below assigns this again, so it is not const as in the other branch.
    int exitCode = std::system(command.c_str());
    // Wine's cmd now and then fails to find the program at all (9009, "Can't recognize ..."):
    // the program never ran, so that run says nothing of it; start it again.
    for (int retry = 0; retry < 3 && exitCode == CmdFoundNoProgram; ++retry) {
      // Three retries at most, four starts in all; if the last one gives 9009 too, that is
      // returned as the exit code and the test fails on it.
      exitCode = std::system(command.c_str());
    }
#else
    // The shell's status: the exit code when the program exited.
    const int status = std::system(command.c_str());
    // The low seven bits hold the signal that ended the shell, the next byte up its exit code:
    // 0x0200 gives 2. A status of -1, when no shell could be started, has those seven bits set and
    // so gives -1 as well.
    const int exitCode = (status & 0x7F) == 0 ? (status >> 8) & 0xFF : -1;
#endif
    // Both captures are read before they are removed; the returned strings no longer depend on the
    // files.
    ToolRun run{exitCode, ReadText(out), ReadText(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  // The files in the test's folder, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // Folders, links and pipes are listed as well as regular files, but not what lies inside a
    // folder.
    for (const auto& entry : fs::directory_iterator(dir_.Path())) names.push_back(entry.path().filename().string());
    // A directory is walked in no fixed order, so the names are sorted to compare equal to a
    // literal list, which must be sorted too.
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Q(const fs::path& path) { return "\"" + path.string() + "\""; }

  kup::test::TempDir dir_{"kup-mkimage-test-"};
};

TEST_F(KupMkimage, RebuildsTheShippedImageByteForByte) {
  const std::string mask = std::to_string(kup::test::ShippedImage().figures.chipMask);
  // The mask is passed in decimal here; the same option takes hex as well.
  const auto run =
      Mkimage("--chip-mask " + mask + " -o " + Q(In("firmware.bin")) + " " + Q(Resources / "firmware.hex"));
  // ASSERT, because without a successful run there is no image to compare.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string built = ReadAll(In("firmware.bin"));
  EXPECT_EQ(built, ReadAll(Resources / "firmware.bin"));
  // And the table compiled into the program is that file.
  const auto image = kup::update::FirmwareImage();
  EXPECT_EQ(built, std::string(image.begin(), image.end()));
  EXPECT_EQ(Files(), std::vector<std::string>{"firmware.bin"}) << "no temp file left behind";
}

TEST_F(KupMkimage, ChecksAnImage) {
  const auto& shipped = kup::test::ShippedImage();
  std::string chips, ranges;
  for (int chip : shipped.chips) chips += (chips.empty() ? "" : ", ") + std::to_string(chip);
  // A range of one block is written as a single number: (0, 3) and (7, 7) become "0-3, 7".
  for (const auto& [first, last] : shipped.figures.ranges)
    ranges += (ranges.empty() ? "" : ", ") + std::to_string(first) + (first == last ? "" : "-" + std::to_string(last));
  char mask[8];
  // "0x" and two digits take five bytes with the terminator; snprintf would cut a longer text and
  // not write past the array.
  std::snprintf(mask, sizeof mask, "0x%02X", shipped.figures.chipMask);
  const std::string records = "block records: " + std::to_string(shipped.blocks) + "\n";

  auto run = Mkimage("--check " + Q(Resources / "firmware.bin"));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string("chip mask: ") + mask + " (erases chips " + chips + ")\n" + records +
                         "block ranges: " + ranges + "\n" + "size: " + std::to_string(shipped.figures.size) +
                         " bytes\n" + "every record is sound\n");

  std::string damaged = ReadAll(Resources / "firmware.bin");
  // An image begins with the mask byte, and its records are 67 bytes long. Records count from 0,
  // so record 5 starts at 1 + 5 * 67 = 336, the offset the fault message has to name.
  const std::size_t at = 1 + 5 * 67;
  // Byte 20 lies behind the two-byte block number. A sound record's bytes add up to 0 modulo 256,
  // so adding 3 to one of them gives the sum 0x03 whatever was there before.
  damaged[at + 20] = static_cast<char>(damaged[at + 20] + 3);
  // The block number is stored low byte first. The casts to an unsigned type keep a byte of 0x80
  // or more from turning negative and spoiling the upper bits.
  const int block = static_cast<std::uint8_t>(damaged[at]) | static_cast<std::uint8_t>(damaged[at + 1]) << 8;
  WriteAll(In("damaged.bin"), damaged);
  run = Mkimage("--check " + Q(In("damaged.bin")));
  EXPECT_EQ(run.exitCode, 1);
  // The count of records is still reported in full: a damaged record is a fault in the list and
  // does not end the reading.
  EXPECT_NE(run.out.find(records), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("fault: damaged record 5 (block " + std::to_string(block) +
                         ", offset 336): its sum is 0x03, not 0\n"),
            std::string::npos)
      << run.out;
}

TEST_F(KupMkimage, WrongUsageExitsWithTwo) {
  WriteAll(In("a.hex"), ":00000001FF\n");
  const std::string hex = Q(In("a.hex"));
  // The blank in front lets this be appended straight to other arguments. After "--chip-mask=" it
  // ends the word at once, which is how that case gets its empty value.
  const std::string out = " -o " + Q(In("out.bin"));
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"", "kup-mkimage: no input file\n"},
      {"--frobnicate", "kup-mkimage: unknown option --frobnicate\n"},
      {"--chip-mask 0x0E " + hex, "kup-mkimage: no output file (-o IMAGE)\n"},
      {hex + out, "kup-mkimage: no --chip-mask: say which flash chips to erase\n"},
      {"--chip-mask 256" + out + " " + hex, "kup-mkimage: --chip-mask takes a number from 0 to 255, not '256'\n"},
      {"--chip-mask -1" + out + " " + hex, "kup-mkimage: --chip-mask takes a number from 0 to 255, not '-1'\n"},
      {"--chip-mask 0x0Ez" + out + " " + hex, "kup-mkimage: --chip-mask takes a number from 0 to 255, not '0x0Ez'\n"},
      {"--chip-mask=" + out + " " + hex, "kup-mkimage: --chip-mask takes a number from 0 to 255, not ''\n"},
      {"--chip-mask 2 --chip-mask 4" + out + " " + hex, "kup-mkimage: --chip-mask is given twice\n"},
      {"--chip-mask 2" + out + " " + hex + " " + hex, "kup-mkimage: one input file only\n"},
      {"--chip-mask 2 " + hex + " -o", "kup-mkimage: -o needs a value\n"},
      {"--check", "kup-mkimage: --check needs a value\n"},
      {"--check " + hex + " " + hex, "kup-mkimage: --check takes the image and nothing else\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto run = Mkimage(c.args);
    EXPECT_EQ(run.exitCode, 2);
    // The message is followed by the hint at the help, and both go to the error output; standard
    // output stays empty.
    EXPECT_EQ(run.err, std::string(c.message) + "Try 'kup-mkimage --help'.\n");
    EXPECT_EQ(run.out, "");
  }
  // No out.bin: wrong usage is found before an output is created.
  EXPECT_EQ(Files(), std::vector<std::string>{"a.hex"});

  const auto help = Mkimage("--help");
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match at the very start alone, so this asks whether the text begins
  // with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: kup-mkimage --chip-mask MASK -o IMAGE INPUT.hex\n", 0), 0u) << help.out;
}

// help2man and packagers read this line: the program's name, then the project's version. With
// it nothing else is done, whatever else the line asks for.
TEST_F(KupMkimage, VersionNamesTheProgramAndDoesNothingElse) {
  // A sound input, so that the full command lines below would build an image if --version did not
  // come first.
  WriteAll(In("a.hex"), ":0400000001020304F2\n:00000001FF\n");
  const std::string hex = Q(In("a.hex"));
  const std::string out = " -o " + Q(In("out.bin"));
  // The first element is spelled as a std::string because the braces need one common element type;
  // a bare literal beside the joined strings would not compile. The option stands alone, first,
  // last and beside --check, to show that its place does not matter.
  for (const std::string& args : {std::string("--version"), "--version --chip-mask 2" + out + " " + hex,
                                  "--chip-mask 2" + out + " " + hex + " --version", "--check " + hex + " --version"}) {
    SCOPED_TRACE(args);
    const auto run = Mkimage(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "kup-mkimage " KUP_PROJECT_VERSION "\n");
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"a.hex"}) << "nothing built";
}

TEST_F(KupMkimage, BadInputLeavesTheOutputAsItWas) {
  // Any text will do here, as it is compared and not read as an image.
  WriteAll(In("image.bin"), "the image from before");
  const std::string good = ":0400000001020304F2\n:00000001FF\n";
  struct Case {
    const char* what;
    std::string hex;  // written to input.hex; empty: no such file
    std::string message;
  };
  const Case cases[] = {
      {"bad checksum", ":0400000001020304F2\n:0400040001020304F3\n:00000001FF\n",
       In("input.hex").string() + ": line 2: checksum 0xF3 is wrong, the record needs 0xEE\n"},
      {"out of reach", ":020000040007F3\n:0400000001020304F2\n:00000001FF\n",
       In("input.hex").string() + ": line 2: data at 0x70000 is out of the loader's reach (0x00000 to 0x6FFFF)\n"},
      {"written twice", good + good, In("input.hex").string() + ": line 3: record after the end-of-file record\n"},
      {"missing", "", "cannot read " + In("input.hex").string() + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the file of the case before would still be there, and the "missing" case would
    // find an input.
    fs::remove(In("input.hex"));
    if (!c.hex.empty()) WriteAll(In("input.hex"), c.hex);
    const auto run = Mkimage("--chip-mask 2 -o " + Q(In("image.bin")) + " " + Q(In("input.hex")));
    EXPECT_EQ(run.exitCode, 1);
    // Compared as a beginning, because the message for a missing file goes on with the system's
    // own words.
    EXPECT_EQ(run.err.rfind("kup-mkimage: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(ReadAll(In("image.bin")), "the image from before");
  }
  fs::remove(In("input.hex"));
  EXPECT_EQ(Files(), std::vector<std::string>{"image.bin"}) << "no temp file left behind";
}

TEST_F(KupMkimage, RefusesWhatIsNoFileAndPlacesItCannotWrite) {
  WriteAll(In("a.hex"), ":0400000001020304F2\n:00000001FF\n");
  // The input is the test's folder itself: it exists but is no regular file.
  auto run = Mkimage("--chip-mask 2 -o " + Q(In("x.bin")) + " " + Q(dir_.Path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "kup-mkimage: " + dir_.Path().string() + " is not a regular file\n");

  run = Mkimage("--chip-mask 2 -o " + Q(In("nowhere") / "x.bin") + " " + Q(In("a.hex")));
  EXPECT_EQ(run.exitCode, 1);
  // The reason after the path differs between systems, so it is left open here.
  EXPECT_EQ(run.err.rfind("kup-mkimage: cannot create " + (In("nowhere") / "x.bin").string(), 0), 0u) << run.err;

  // An existing folder in the image's place is not replaced.
  fs::create_directory(In("taken.bin"));
  run = Mkimage("--chip-mask 2 -o " + Q(In("taken.bin")) + " " + Q(In("a.hex")));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("kup-mkimage: cannot write " + In("taken.bin").string() + ": ", 0), 0u) << run.err;
  EXPECT_TRUE(fs::is_directory(In("taken.bin")));
  // The extra parentheses are needed: the preprocessor does not group by braces, so the comma in
  // the list would split the macro's arguments.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.hex", "taken.bin"}));
}

TEST_F(KupMkimage, WarnsOfDataOnChipsTheMaskDoesNotErase) {
  const auto run = Mkimage("--chip-mask 0x03 -o " + Q(In("fw.bin")) + " " + Q(Resources / "firmware.hex"));
  EXPECT_EQ(run.exitCode, 0);
  // Bit n of the mask stands for chip n, so 0x03 has bit 0, which means no chip, and bit 1, which
  // erases chip 1. Chip 2 is written but not erased. Both are warnings: the exit code stays 0 and
  // the image is built with the mask as given.
  EXPECT_EQ(run.err,
            "kup-mkimage: warning: bit 0 of the chip mask selects no chip\n"
            "kup-mkimage: warning: chip 2 holds data but the chip mask does not erase it\n");
  EXPECT_EQ(ReadAll(In("fw.bin"))[0], 0x03);
}

// objcopy and srec_cat write a start address; an image has no place for one, and says so.
TEST_F(KupMkimage, BuildsAFileWithAStartAddressAndSaysItIsIgnored) {
  WriteAll(In("a.hex"), ":0400000001020304F2\n:0400000508000121CD\n:00000001FF\n");
  WriteAll(In("b.hex"), ":0400000001020304F2\n:00000001FF\n");
  auto run = Mkimage("--chip-mask 2 -o " + Q(In("a.bin")) + " " + Q(In("a.hex")));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Four data bytes still take a whole block record: 1 mask byte + 67 + 2 bytes of terminator =
  // 70. The note on the start address goes to standard output, not among the warnings.
  EXPECT_EQ(run.out, In("a.bin").string() + ": 1 block records, 70 bytes\n" + In("a.hex").string() +
                         ": start address 0x08000121 (record type 05) ignored\n");
  run = Mkimage("--chip-mask 2 -o " + Q(In("b.bin")) + " " + Q(In("b.hex")));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, In("b.bin").string() + ": 1 block records, 70 bytes\n");
  // The inputs differ in the start record alone, so equal images show that nothing of it gets in.
  EXPECT_EQ(ReadAll(In("a.bin")), ReadAll(In("b.bin")));
}

TEST_F(KupMkimage, ChipMaskIsDecimalOrHexAndNothingElse) {
  WriteAll(In("a.hex"), ":0400000001020304F2\n:00000001FF\n");
  struct Case {
    const char* mask;
    int expected;  // the image's first byte; -1: refused as wrong usage
  };
  // A leading zero does not mean octal: "014" is 14. The escaped quotes reach the shell and keep
  // the blank inside the argument, while the unquoted "0x 1" is split there and "0x" is refused as
  // the value.
  const Case cases[] = {
      {"14", 0x0E},   {"014", 0x0E},   {"0x0E", 0x0E},  {"0X0e", 0x0E}, {"0", 0x00}, {"255", 0xFF},
      {"0xff", 0xFF}, {"\" 14\"", -1}, {"\"14 \"", -1}, {"+14", -1},    {"0x", -1},  {"0x+E", -1},
      {"0x 1", -1},   {"0b11", -1},    {"1e1", -1},     {"0x100", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // Removed for each case, so that neither a refusal nor a success is judged by an image built
    // before.
    fs::remove(In("out.bin"));
    const auto run = Mkimage(std::string("--chip-mask ") + c.mask + " -o " + Q(In("out.bin")) + " " + Q(In("a.hex")));
    if (c.expected < 0) {
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err.rfind("kup-mkimage: --chip-mask takes a number from 0 to 255, not '", 0), 0u) << run.err;
      EXPECT_FALSE(fs::exists(In("out.bin")));
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      const std::string image = ReadAll(In("out.bin"));
      ASSERT_FALSE(image.empty());
      // Where char is signed, 0xFF would read as -1 and not equal 255 without the cast.
      EXPECT_EQ(static_cast<unsigned char>(image[0]), c.expected);
    }
  }
}

TEST_F(KupMkimage, AnImageWithoutBlocksOnlyWhenAskedFor) {
  WriteAll(In("empty.hex"), ":00000001FF\n");
  auto run = Mkimage("--chip-mask 0x0E -o " + Q(In("out.bin")) + " " + Q(In("empty.hex")));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "kup-mkimage: " + In("empty.hex").string() +
                         " holds no data: the image would erase chips and program nothing"
                         " (--allow-empty builds it all the same)\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"empty.hex"});

  run = Mkimage("--allow-empty --chip-mask 0x0E -o " + Q(In("out.bin")) + " " + Q(In("empty.hex")));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The smallest image: the mask byte and the terminator, block number 0xFFFF, with no record
  // between.
  EXPECT_EQ(ReadAll(In("out.bin")), std::string("\x0E\xFF\xFF", 3));

  run = Mkimage("--allow-empty=yes --chip-mask 0x0E -o " + Q(In("x.bin")) + " " + Q(In("empty.hex")));
  // A value on a plain switch is wrong usage, hence 2, while the refused empty input above gave 1.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "kup-mkimage: --allow-empty takes no value\nTry 'kup-mkimage --help'.\n");
}

TEST_F(KupMkimage, NeverReplacesTheInputOrWhatIsNoRegularFile) {
  const std::string hex = ":0400000001020304F2\n:00000001FF\n";
  WriteAll(In("same.hex"), hex);
  // The folder has to exist for "sub/../same.hex" to lead back to the input where the system
  // resolves the path step by step.
  fs::create_directory(In("sub"));
  struct Case {
    const char* what;
    fs::path output;
    std::string says;
  };
  std::vector<Case> cases = {
      {"the input itself", In("same.hex"), "it is the input file"},
      {"the input by another spelling", In("sub") / ".." / "same.hex", "it is the input file"},
  };
#ifndef _WIN32
  // Another name of the same file, a link, a device and a pipe: none may be replaced.
  fs::create_hard_link(In("same.hex"), In("hard.hex"));
  // The link is made before its target, which is allowed; the target is written next.
  fs::create_symlink(In("other.bin"), In("link.bin"));
  WriteAll(In("other.bin"), "kept");
  ASSERT_EQ(mkfifo(In("fifo").string().c_str(), 0600), 0) << std::strerror(errno);
  cases.push_back({"a hard link to the input", In("hard.hex"), "it is the input file"});
  cases.push_back({"a symbolic link", In("link.bin"), "a symbolic link, not a regular file"});
  cases.push_back({"a pipe", In("fifo"), "not a regular file"});
  cases.push_back({"a device", "/dev/null", "not a regular file"});
#endif
  // Taken after the links and the pipe are made, so the list below expects them to be there still.
  const auto before = Files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = Mkimage("--chip-mask 2 -o " + Q(c.output) + " " + Q(In("same.hex")));
    EXPECT_EQ(run.exitCode, 1);
    // The path appears as it was given, with "sub/.." and not resolved.
    EXPECT_EQ(run.err, "kup-mkimage: cannot write " + c.output.string() + ": " + c.says + "\n");
  }
  EXPECT_EQ(ReadAll(In("same.hex")), hex);
  EXPECT_EQ(Files(), before) << "nothing replaced, no temp file left behind";
#ifndef _WIN32
  // A replaced link or pipe would now be a regular file of the same name, which the list of names
  // cannot show. The pipe is just asked for its type, as opening it to read would block without a
  // writer.
  EXPECT_TRUE(fs::is_symlink(In("link.bin")));
  EXPECT_EQ(ReadAll(In("other.bin")), "kept");
  EXPECT_TRUE(fs::is_fifo(In("fifo")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

TEST_F(KupMkimage, SaysWhyTheOutputCannotBeCreatedWithThePathGiven) {
  WriteAll(In("a.hex"), ":0400000001020304F2\n:00000001FF\n");
  const fs::path output = In("nowhere") / "x.bin";
  const auto run = Mkimage("--chip-mask 2 -o " + Q(output) + " " + Q(In("a.hex")));
  EXPECT_EQ(run.exitCode, 1);
#ifdef _WIN32
  // The system's words for the CreateFile that failed (ERROR_PATH_NOT_FOUND).
  const std::string says = kup::platform::SystemComm().FormatMessageA(3);
#else
  const std::string says = std::strerror(ENOENT);
#endif
  // Here the whole message is compared, the system's reason included, and the path must be the one
  // given on the command line.
  EXPECT_EQ(run.err, "kup-mkimage: cannot create " + output.string() + ": " + says + "\n");
}

}  // namespace
