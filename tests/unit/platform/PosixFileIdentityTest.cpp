// Two spellings of one file or device are known as one; two files are never taken for one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/FileIdentity.h"

namespace kup::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, OneFileUnderEverySpellingAndTwoFilesApart) {
  test::TempDir dir;
  const std::string file = dir / "image.bin";
  const std::string other = dir / "other.bin";
  std::ofstream(file) << "a";
  std::ofstream(other) << "a";  // the same bytes: still another file
  fs::create_symlink(file, dir / "link.bin");
  fs::create_hard_link(file, dir / "hard.bin");
  fs::create_symlink("/dev/null", dir / "null-link");

  const std::string identity = FileIdentity(file);
  ASSERT_FALSE(identity.empty());
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {dir / "link.bin", identity},
      {dir / "hard.bin", identity},
      {dir / "./sub/../image.bin", identity},
      {dir / "null-link", FileIdentity("/dev/null")},
      {dir / "missing.bin", ""},
  };
  fs::create_directory(dir / "sub");
  for (const Case& c : cases) EXPECT_EQ(FileIdentity(c.path), c.expected) << c.path;

  EXPECT_NE(FileIdentity(other), identity);
  EXPECT_NE(FileIdentity("/dev/null"), FileIdentity("/dev/zero"));
  EXPECT_NE(FileIdentity("/dev/null"), "");
}

}  // namespace
}  // namespace kup::platform
