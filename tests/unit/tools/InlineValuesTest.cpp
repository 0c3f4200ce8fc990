// `--name=value` settled before CLI11 reads the arguments: an empty inline value stays an
// empty argument, a flag with a value is refused, and nothing else is touched.
#include "tools/common/InlineValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kup::tools {
namespace {

constexpr const char* Flags[] = {"--verbose"};
constexpr const char* ValueOptions[] = {"--output", "--count"};

using Args = std::vector<std::string>;

TEST(InlineValuesTest, SettlesWhatCli11WouldMisread) {
  struct Case {
    Args args;
    Args settled;
  };
  const Case cases[] = {
      {{}, {}},
      // An empty inline value is the option and an empty argument, not the next argument.
      {{"--output=", "in.hex"}, {"--output", "", "in.hex"}},
      {{"--count=", "--output="}, {"--count", "", "--output", ""}},
      // A value, a value with '=' in it, and the value as its own argument pass as they are.
      {{"--output=a.bin", "--count=a=b", "--output", "x"}, {"--output=a.bin", "--count=a=b", "--output", "x"}},
      // Not ours to judge: options we do not name, one dash, a bare "=", a word with '='.
      {{"--other=", "-o=", "=", "a=b", "--verbose"}, {"--other=", "-o=", "=", "a=b", "--verbose"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto settled = SettleInlineValues(c.args, Flags, ValueOptions, error);
    ASSERT_TRUE(settled.has_value()) << error;
    EXPECT_EQ(*settled, c.settled);
    EXPECT_EQ(error, "");
  }
}

TEST(InlineValuesTest, RefusesAValueForAFlag) {
  for (const Args& args : {Args{"--verbose="}, Args{"--output=", "--verbose=yes"}, Args{"--verbose=1", "--bad="}}) {
    std::string error;
    EXPECT_FALSE(SettleInlineValues(args, Flags, ValueOptions, error).has_value());
    EXPECT_EQ(error, "--verbose takes no value");
  }
}

}  // namespace
}  // namespace kup::tools
