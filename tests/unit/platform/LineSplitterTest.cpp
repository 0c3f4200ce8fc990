// A child's output cut into lines as it arrives: chunks split anywhere, a CR before the line
// end dropped whoever wrote it, and what is left at the end given too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LineSplitter.h"

namespace kup::platform {
namespace {

std::vector<std::string> Split(const std::vector<std::string>& chunks) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& chunk : chunks) {
    splitter.Append(chunk.data(), chunk.size());
    while (splitter.Next(line)) lines.push_back(line);
  }
  if (splitter.Rest(line)) lines.push_back(line + "<end>");
  return lines;
}

TEST(LineSplitter, LinesWhateverTheChunksAndOneRuleForTheCarriageReturn) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"whole lines", {"one\ntwo\n"}, {"one", "two"}},
      {"a line across chunks", {"o", "ne\ntw", "o\n"}, {"one", "two"}},
      {"CR LF, split between CR and LF", {"one\r", "\ntwo\r\n"}, {"one", "two"}},
      {"a CR inside a line stays", {"a\rb\n"}, {"a\rb"}},
      {"empty lines", {"\n\r\n\n"}, {"", "", ""}},
      {"the rest at the end, its CR dropped", {"one\nhalf\r"}, {"one", "half<end>"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.chunks), c.lines) << c.what;
}

TEST(LineSplitter, ManyLinesInOneChunkComeOutInOrder) {
  std::string chunk;
  for (int n = 0; n < 1000; ++n) chunk += std::to_string(n) + "\r\n";
  const auto lines = Split({chunk});
  ASSERT_EQ(lines.size(), 1000u);
  for (int n = 0; n < 1000; ++n) EXPECT_EQ(lines[static_cast<std::size_t>(n)], std::to_string(n));
}

}  // namespace
}  // namespace kup::platform
