// The Windows command line of a child process: what we build must split back into the same
// arguments by the Microsoft C runtime's rules.
#include <gtest/gtest.h>

#include "platform/CommandLine.h"

namespace kup::platform {
namespace {

// The C runtime's split of the arguments after the program's name: 2n backslashes before a
// quote give n and the quote opens or closes; 2n+1 give n and a literal quote; other
// backslashes are literal; "" inside quotes is a literal quote.
std::vector<std::string> SplitLikeTheCRuntime(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i == line.size()) break;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) {
          --i;  // the separator ends the argument
          continue;
        }
        arg += line[i];
      }
    }
    args.push_back(arg);
  }
}

TEST(QuoteCommandLine, EveryArgumentComesBackUnchanged) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"kup-flash.exe", "--port", "COM1"}, "kup-flash.exe --port COM1"},
      {{"a", "my fw.hex"}, "a \"my fw.hex\""},
      {{"a", ""}, "a \"\""},
      {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
      {{"a", "C:\\dir\\"}, "a C:\\dir\\"},  // nothing to quote: backslashes stay as they are
      {{"a", "C:\\my dir\\"}, "a \"C:\\my dir\\\\\""},
      {{"a", "x\\\"y"}, "a \"x\\\\\\\"y\""},
      {{"a", "x\\\\y z"}, "a \"x\\\\y z\""},  // backslashes before no quote are literal
      {{"a", "tab\there"}, "a \"tab\there\""},
      {{"a", "line\nend"}, "a \"line\nend\""},
      {{"a", "\""}, "a \"\\\"\""},
      {{"a", "--report=Z:\\runs and logs\\gang.jsonl"}, "a \"--report=Z:\\runs and logs\\gang.jsonl\""},
  };
  for (const Case& c : cases) {
    const std::string line = QuoteCommandLine(c.args);
    EXPECT_EQ(line, c.line);
    // The program's name is split by other rules; ours never needs them.
    const std::vector<std::string> expected(c.args.begin() + 1, c.args.end());
    const std::string rest = line.substr(line.find(' ') + 1);
    EXPECT_EQ(SplitLikeTheCRuntime(rest), expected) << line;
  }
}

}  // namespace
}  // namespace kup::platform
