// Every input a fuzzer crashed on (fuzz/regressions/<target>/) and every seed of its corpus
// (fuzz/corpus/<target>/), through the same entry point the fuzzer calls. Under the asan
// preset a memory fault fails the test as it failed the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace kup::fuzz {
// A target is shown by its name in the test's output.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
}  // namespace kup::fuzz

namespace kup::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many inputs ran; each failure is reported with its file.
std::size_t Replay(const fuzz::Target& target, const fs::path& dir) {
  const std::vector<fs::path> files = FilesIn(dir);
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = Contents(file);
    try {
      target.run(bytes);
    } catch (const fuzz::FuzzFailure& failure) {
      ADD_FAILURE() << file << ": " << failure.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << file << ": unexpected exception: " << e.what();
    }
  }
  return files.size();
}

class FuzzInputs : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzInputs, KeptCrashesAndSeedsRunClean) {
  const fuzz::Target& target = GetParam();
  const fs::path root = KUP_FUZZ_DIR;
  // The regressions folder exists once the fuzzer has found something in this target.
  Replay(target, root / "regressions" / target.name);
  EXPECT_GT(Replay(target, root / "corpus" / target.name), 0u) << "no seeds for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(fuzz::Targets),
                         [](const auto& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace kup::test
