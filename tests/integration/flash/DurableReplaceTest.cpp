// A file replaced by rename is durable only once the new file's data and then the rename are
// on the disk: the new file flushed before the rename, its folder flushed after it. Watched in
// the system calls (strace) of the two programs that replace a file: kup-flash --map-port and
// kup-mkimage -o.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "IntelHexText.h"
#include "Spawn.h"
#include "TempDir.h"

namespace kup::test {
namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The calls that replaced target, in their order: "fsync PATH" (the path of the descriptor)
// and "rename FROM", for the renames onto target only.
std::vector<std::string> ReplaceCalls(const std::vector<std::string>& trace, const std::string& target) {
  // strace pads a short call's result out to a column: "fsync(3</tmp>)        = 0".
  static const std::regex fsync(R"re((?:fsync|fdatasync)\(\d+<([^>]*)>\) += 0)re");
  static const std::regex rename(
      R"re(rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)"(?:, \d+)?\) += 0)re");
  std::vector<std::string> calls;
  for (const std::string& line : trace) {
    std::smatch match;
    if (std::regex_search(line, match, fsync)) {
      calls.push_back("fsync " + match[1].str());
    } else if (std::regex_search(line, match, rename) && match[2] == target) {
      calls.push_back("rename " + match[1].str());
    }
  }
  return calls;
}

TEST(DurableReplace, TheNewFileThenTheRenameReachTheDisk) {
  ASSERT_TRUE(std::filesystem::exists(STRACE)) << "strace is missing: scripts/bootstrap installs it";
  TempDir dir;
  std::ofstream(dir / "in.hex") << image::test::Data(0, std::vector<std::uint8_t>(64, 0x5A)) << image::test::EndOfFile;
  struct Case {
    const char* what;
    std::string target;
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the port map", dir / "kup/ports.conf", KUP_FLASH, {"--map-port", "COM3", "/dev/null"}},
      {"a new image", dir / "image.bin", KUP_MKIMAGE, {"--chip-mask", "1", "-o", dir / "image.bin", dir / "in.hex"}},
      {"an image replaced",
       dir / "image.bin",
       KUP_MKIMAGE,
       {"--chip-mask", "1", "-o", dir / "image.bin", dir / "in.hex"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = dir / "trace";
    std::vector<std::string> args = {"-f", "-y", "-qq", "-e",     "trace=fsync,fdatasync,rename,renameat,renameat2",
                                     "-o", log,  "--",  c.program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // LeakSanitizer cannot work under a tracer; the sanitizer builds' other checks still do.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    const Ran ran = RunToEnd(STRACE, args, {{"XDG_CONFIG_HOME", dir.Path().string()}, {"ASAN_OPTIONS", asanOptions}});
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::vector<std::string> calls = ReplaceCalls(Lines(log), c.target);
    const auto renamed =
        std::find_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("rename ", 0) == 0; });
    ASSERT_NE(renamed, calls.end()) << ::testing::PrintToString(Lines(log));
    const std::string temporary = renamed->substr(std::string("rename ").size());
    EXPECT_NE(std::find(calls.begin(), renamed, "fsync " + temporary), renamed) << ::testing::PrintToString(calls);
    const std::string folder = std::filesystem::path(c.target).parent_path().string();
    EXPECT_NE(std::find(renamed, calls.end(), "fsync " + folder), calls.end()) << ::testing::PrintToString(calls);
  }
}

}  // namespace
}  // namespace kup::test
