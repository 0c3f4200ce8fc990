// An option's lines in a --help: the text starts at one column whatever the usage's length,
// and every further line of it too.
#include "tools/common/HelpLines.h"

#include <gtest/gtest.h>

namespace kup::tools {
namespace {

TEST(HelpLinesTest, TheTextStartsAtItsColumnOnEveryLine) {
  struct Case {
    const char* usage;
    const char* help;
    const char* lines;
  };
  const Case cases[] = {
      {"--runs N", "serve N runs", "  --runs N    serve N runs\n"},
      {"--runs N", "one\ntwo\n", "  --runs N    one\n              two\n"},
      // A usage that reaches the column still gets two spaces before its text.
      {"--output IMAGE", "the image", "  --output IMAGE  the image\n"},
      {"--output IMAGE", "a\nb", "  --output IMAGE  a\n              b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    EXPECT_EQ(HelpLines(c.usage, c.help, 2, 14), c.lines);
  }
  EXPECT_EQ(HelpLines("silent", "never", 6, 16), "      silent    never\n");
}

TEST(HelpLinesTest, TheDefaultTakesThePlaceOfTheFirstBraces) {
  EXPECT_EQ(WithDefault("serve N runs (default {}); {}", "1"), "serve N runs (default 1); {}");
  EXPECT_EQ(WithDefault("no default here", "1"), "no default here");
}

}  // namespace
}  // namespace kup::tools
