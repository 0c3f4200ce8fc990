// A command whose ports, report and image are not distinct things is refused before anything
// is sent, whatever the spelling of the names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DistinctTargets.h"
#include "tests/support/TempDir.h"

namespace kup::flash {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One row of input for DistinctTargets with the answer expected: Check copies the four settings
// into a fresh Options, and the refusal text decides both the result and the message it asks for.
struct TargetsCase {
  const char* what;
  std::vector<std::string> ports;
  std::string image;
  std::string report;
  int simulate;
  std::string refusal;  // empty: accepted
};

void Check(const TargetsCase& c) {
  SCOPED_TRACE(c.what);
  Options options;
  options.ports = c.ports;
  options.image = c.image;
  options.report = c.report;
  options.simulate = c.simulate;
  std::string error;
  // An accepted command must also leave the error empty. A refused one is matched by a fragment,
  // so a row may quote just the part that names the clash.
  EXPECT_EQ(DistinctTargets(options, error), c.refusal.empty());
  if (c.refusal.empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_THAT(error, HasSubstr(c.refusal));
  }
}

#ifdef _WIN32
// Ports are the system's names there: a port is known by its number, however it is written.
TEST(DistinctTargets, APortByEverySpellingAndTheReportOverTheImage) {
  test::TempDir dir;
  // The stream is a temporary, closed at the end of this statement, so the image is complete on
  // disk before any row is checked.
  std::ofstream(dir / "image.bin") << "image";
  const std::string image = dir / "image.bin";
  const TargetsCase cases[] = {
      {"distinct ports", {"COM1", "COM12"}, image, dir / "r.jsonl", 0, ""},
      {"a port as a device path", {"COM12", "\\\\.\\COM12"}, "", "", 0, "are the same device"},
      {"the report into a port", {"COM1", "COM2"}, "", "com2", 0, "--report com2 is the device of --port COM2"},
      {"the report over the image", {"COM1"}, image, image, 0, "is the --image file"},
  };
  for (const TargetsCase& c : cases) Check(c);
}
#else

// Two character devices stand in for ports: COM1 is /dev/null, COM2 /dev/zero.
class DistinctTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KUP_COM1", "/dev/null", 1);
    ::setenv("KUP_COM2", "/dev/zero", 1);
    // The image comes first because a hard link can't be made to a missing file.
    std::ofstream(dir_ / "image.bin") << "image";
    fs::create_symlink("/dev/null", dir_ / "com1-link");
    fs::create_symlink(dir_ / "image.bin", dir_ / "image-link");
    // A hard link has no target to resolve: only the identity of the file shows that both names
    // are one image.
    fs::create_hard_link(dir_ / "image.bin", dir_ / "image-hard");
  }
  // The environment belongs to the whole process, so the two mappings would otherwise reach tests
  // that run later.
  void TearDown() override {
    ::unsetenv("KUP_COM1");
    ::unsetenv("KUP_COM2");
  }
  test::TempDir dir_;
};

TEST_F(DistinctTargetsTest, RefusesOneThingUnderTwoNamesAndTakesDistinctOnes) {
  const std::string image = dir_ / "image.bin";
  // TempDir's operator/ gives a std::string and binds tighter than +, so the expected messages
  // with a link's path in them concatenate strings, not literals.
  const TargetsCase cases[] = {
      {"distinct ports, report and image", {"COM1", "COM2"}, image, dir_ / "r.jsonl", 0, ""},
      {"a report that is not there yet", {"COM1"}, image, dir_ / "new/r.jsonl", 0, ""},
      {"a port and a link to its device",
       {"COM1", dir_ / "com1-link"},
       "",
       "",
       0,
       "--port COM1 and --port " + dir_ / "com1-link" + " are the same device"},
      {"a port and its device's path",
       {"/dev/zero", "COM2"},
       "",
       "",
       0,
       "--port /dev/zero and --port COM2 are the same device (/dev/zero)"},
      {"the report into a port's device",
       {"COM1", "COM2"},
       "",
       "/dev/zero",
       0,
       "--report /dev/zero is the device of --port COM2"},
      {"the report into a port through a link",
       {"COM1", "COM2"},
       "",
       dir_ / "com1-link",
       0,
       "is the device of --port COM1"},
      {"the report over the image", {"COM1"}, image, image, 0, "is the --image file"},
      {"the report over the image by a link", {"COM1"}, image, dir_ / "image-link", 0, "is the --image file"},
      {"the report over the image by a hard link", {"COM2"}, dir_ / "image-hard", image, 0, "is the --image file"},
      {"simulated devices and the report over the image", {}, image, dir_ / "image-link", 2, "is the --image file"},
  };
  // The rows hold only path text, so the folder can be made after them. The report inside it stays
  // absent, which is what its row needs.
  fs::create_directory(dir_ / "new");
  for (const TargetsCase& c : cases) Check(c);
}
#endif

}  // namespace
}  // namespace kup::flash
