// The port map's file on any system: read only when it is a regular file, edited one process
// at a time, replaced whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "FileContents.h"
#include "TempDir.h"
#include "platform/FileLock.h"
#include "platform/PortMapFile.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"

namespace kup::platform {
namespace {

namespace fs = std::filesystem;
using Fault = RegularFileRead::Fault;
using ::testing::HasSubstr;

using test::ReadAll;
using test::WriteAll;

// The files on disk are made first, then each row reads one path and checks the fault, the text
// and a part of the error. A missing file and a missing folder above it give the same fault,
// Missing, while a folder in the file's place gives NotRegular.
TEST(RegularFile, ReadsOnlyARegularFileWithinItsLimit) {
  test::TempDir dir;
  WriteAll(dir / "map", "COM1=/dev/ttyUSB0\n");
  WriteAll(dir / "empty", "");
  // Eleven bytes is one more than the limit of 10 this row is read with, the smallest size that
  // must be refused.
  WriteAll(dir / "large", std::string(11, 'x'));
  fs::create_directory(dir / "folder");
  struct Case {
    std::string path;
    Fault fault;
    std::string text;
    std::string error;  // a part of it
  };
  const Case cases[] = {
      {dir / "map", Fault::None, "COM1=/dev/ttyUSB0\n", ""},
      {dir / "empty", Fault::None, "", ""},
      {dir / "large", Fault::TooLarge, "", "larger than 10 bytes"},
      {dir / "missing", Fault::Missing, "", ""},
      {dir / "missing/map", Fault::Missing, "", ""},
      {dir / "folder", Fault::NotRegular, "", "a folder, not a regular file"},
  };
  for (const Case& c : cases) {
    // Rows that expect a read get a limit of 110 bytes and the others 10. The map's text is 18
    // bytes, so under the small limit it would come back as TooLarge.
    const RegularFileRead read = ReadRegularFile(c.path, 10 + (c.fault == Fault::None ? 100 : 0));
    EXPECT_EQ(read.fault, c.fault) << c.path;
    EXPECT_EQ(read.text, c.text) << c.path;
    // An empty part is found in any text, so rows with "" leave the error's wording unchecked.
    EXPECT_THAT(read.error, HasSubstr(c.error)) << c.path;
  }
}

TEST(FileLock, OneHolderAtATimeAndTheNextOnceItLetsGo) {
  test::TempDir dir;
  const std::string path = dir / "map.lock";
  std::string error;
  // The optional owns the lock, which is held for as long as the FileLock inside it lives. A wait
  // of zero is enough, as nobody else holds a lock in a fresh folder.
  std::optional<FileLock> first = FileLock::Take(path, std::chrono::milliseconds(0), error);
  ASSERT_TRUE(first) << error;
  // The second Take comes from the same process and must fail all the same, here after a wait of
  // up to 50 ms.
  EXPECT_FALSE(FileLock::Take(path, std::chrono::milliseconds(50), error));
  EXPECT_THAT(error, HasSubstr(path + ": locked by another program"));
  // Destroying the FileLock lets go of the lock. Without this the next Take, which does not wait,
  // would fail.
  first.reset();
  EXPECT_TRUE(FileLock::Take(path, std::chrono::milliseconds(0), error)) << error;
  EXPECT_TRUE(fs::is_regular_file(path)) << "the lock file stays for the next holder";

  fs::create_directory(dir / "folder.lock");
  EXPECT_FALSE(FileLock::Take(dir / "folder.lock", std::chrono::milliseconds(0), error));
  // Take does not make the folder of the lock file: a missing one is a failure that names the
  // path.
  EXPECT_FALSE(FileLock::Take(dir / "missing/map.lock", std::chrono::milliseconds(0), error));
  EXPECT_THAT(error, HasSubstr(dir / "missing/map.lock"));
}

TEST(ReplaceFileDurably, ReplacesWholeAndLeavesNothingBeside) {
  test::TempDir dir;
  const std::string path = dir / "image.bin";
  ASSERT_TRUE(ReplaceFileDurably(path, "first")) << "a new file";
  EXPECT_EQ(ReadAll(path), "first");
  // The length is given because the text holds a NUL: 6 + 1 + 5 = 12 bytes. Built from the literal
  // alone, the string would end after "second".
  ASSERT_TRUE(ReplaceFileDurably(path, std::string("second\0bytes", 12)));
  EXPECT_EQ(ReadAll(path), std::string("second\0bytes", 12));
  // One entry means only image.bin is there, so no temporary file outlived the two writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);

  const ReplaceResult noFolder = ReplaceFileDurably(dir / "missing/image.bin", "x");
  EXPECT_EQ(noFolder.step, ReplaceResult::Step::Create);
  EXPECT_FALSE(noFolder.error.empty());
  // A folder in the file's place is not replaced, and nothing is left of the attempt.
  fs::create_directory(dir / "folder");
  // The folder around it exists, so this attempt gets past Create and fails at the later step,
  // Write.
  const ReplaceResult overFolder = ReplaceFileDurably(dir / "folder", "x");
  EXPECT_EQ(overFolder.step, ReplaceResult::Step::Write);
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);
}

// A device as this system's maps write one: a path here, a COM port of the system's there.
std::string MapDevice(int n) {
  // The added 10 keeps the system's port apart from the mapped one: MapDevice(0) is COM10, not a
  // name these tests also map.
  return NativeMapDevices() == MapDevices::Paths ? "/dev/ttyUSB" + std::to_string(n) : "COM" + std::to_string(n + 10);
}

TEST(PortMapFile, AnEditMakesTheFolderAndKeepsEveryOtherLine) {
  test::TempDir dir;
  const std::string file = dir / "kup/ports.conf";
  const std::string com1 = "COM1=" + MapDevice(0) + "\n";
  const std::string com2 = "COM2=" + MapDevice(1) + "\n";
  std::string error;
  // COM2 goes in before COM1 so that the file's order differs from the order of the numbers: the
  // text check below then shows that a new line is added at the end, not sorted in.
  ASSERT_EQ(EditPortMapFile(file, 2, MapDevice(1), error), MapResult::Written) << error;
  ASSERT_EQ(EditPortMapFile(file, 1, MapDevice(0), error), MapResult::Written) << error;
  EXPECT_EQ(ReadAll(file), com2 + com1);
  EXPECT_EQ(ReadPortMapFile(file).devices, (std::map<int, std::string>{{1, MapDevice(0)}, {2, MapDevice(1)}}));
  // An empty device takes the port's line out.
  ASSERT_EQ(EditPortMapFile(file, 2, "", error), MapResult::Written) << error;
  EXPECT_EQ(ReadAll(file), com1);

  EXPECT_EQ(EditPortMapFile(file, 3, MapDevice(2) + " ", error), MapResult::DeviceRefused);
  EXPECT_THAT(error, HasSubstr("a blank at the start or end"));
  EXPECT_EQ(ReadAll(file), com1);

  // Another edit holding the map's lock: this one waits its turn, bounded, and writes nothing.
  {
    // The lock's path is the map's path with ".lock" added, the one the edit itself takes. The
    // block ends the hold.
    const std::optional<FileLock> held = FileLock::Take(file + ".lock", std::chrono::milliseconds(0), error);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(EditPortMapFile(file, 4, MapDevice(3), error, std::chrono::milliseconds(100)), MapResult::NotWritten);
    EXPECT_EQ(error, file + ".lock: locked by another program");
  }
  EXPECT_EQ(ReadAll(file), com1);
}

TEST(PortMapFile, AMapThatIsNoFileMapsNothingAndSaysWhy) {
  test::TempDir dir;
  const std::string file = dir / "ports.conf";
  EXPECT_TRUE(ReadPortMapFile(file).problems.empty()) << "a missing map says nothing";
  fs::create_directory(file);
  const PortMap map = ReadPortMapFile(file);
  EXPECT_TRUE(map.devices.empty());
  // The reader adds "; not read" to the fault, while the edit below gives the same fault without
  // it.
  EXPECT_EQ(map.problems, std::vector<std::string>{file + ": a folder, not a regular file; not read"});
  std::string error;
  EXPECT_EQ(EditPortMapFile(file, 1, "/dev/ttyUSB0", error), MapResult::NotWritten);
  EXPECT_EQ(error, file + ": a folder, not a regular file");
  EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace
}  // namespace kup::platform
