// The configure-time check of the loader settings, run as CMake runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct CheckResult {
  int exitCode;
  std::string output;
};

// std::system's status as the shell reports it: the exit code when the command exited.
int ExitCode(int status) { return (status & 0x7F) == 0 ? (status >> 8) & 0xFF : -1; }

// Runs the check script in a CMake process of its own and returns its exit code, with stdout and
// stderr as one line of text. Both values go into the shell command unquoted, so they must hold no
// blanks or shell characters.
CheckResult RunCheck(const std::string& code, const std::string& payload) {
  const kup::test::TempDir dir("kup-settings-check-");
  const fs::path out = dir.Path() / "output.txt";
  // CMake takes -D definitions for a script only when they come before -P.
  const std::string command = std::string("\"") + KUP_CMAKE_COMMAND + "\" -DKUP_SECURITY_CODE=" + code +
                              " -DKUP_ERASE_PAYLOAD=" + payload + " -P \"" + KUP_SETTINGS_CHECK + "\" >\"" +
                              out.string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // CMake wraps its messages; one blank between words makes them searchable.
  std::string flat;
  // Leading blanks are dropped and later runs shrink to one, so output of nothing but blanks
  // becomes an empty string.
  for (char c : text.str()) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank)
      flat += c;
    else if (!flat.empty() && flat.back() != ' ')
      flat += ' ';
  }
  return {ExitCode(status), flat};
}

// The code is an 8-byte head and a 4-byte tail; the payload is two 12-byte halves, each with that
// head and a tail of its own. Payload is built from Head when the program starts, so Head must
// stay defined above it.
const std::string Code = "4B564C442D42524E19970341";
const std::string Head = "4B564C442D42524E";
const std::string Payload = Head + "E5A50001" + Head + "E5A50002";

TEST(LoaderSettingsCheck, AcceptsSoundValuesInEitherCase) {
  for (const auto& [code, payload] : {std::pair{Code, Payload}, std::pair{std::string("4b564c442d42524e19970341"),
                                                                          std::string("4b564c442d42524ee5a50001"
                                                                                      "4b564c442d42524ee5a50002")}}) {
    const auto result = RunCheck(code, payload);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
  }
}

TEST(LoaderSettingsCheck, RefusesBadValuesWithoutShowingThem) {
  struct Case {
    const char* what;
    std::string code;
    std::string payload;
    const char* message;
  };
  // Each case breaks one rule and keeps the others: Head + "1997034G" still has 24 characters, so
  // only the digit rule can refuse it. The equal tails are written in different letter case, which
  // shows that the comparison ignores case.
  const Case cases[] = {
      {"code too short", Code.substr(0, 22), Payload, "KUP_SECURITY_CODE must be 24 hex digits"},
      {"code too long", Code + "00", Payload, "KUP_SECURITY_CODE must be 24 hex digits"},
      {"code not hex", Head + "1997034G", Payload, "KUP_SECURITY_CODE must hold hex digits only"},
      {"payload too short", Code, Payload.substr(0, 46), "KUP_ERASE_PAYLOAD must be 48 hex digits"},
      {"payload not hex", Code, Head + "E5A5000Z" + Head + "E5A50002", "KUP_ERASE_PAYLOAD must hold hex digits only"},
      {"first half's head", Code, "4B564C442D42524FE5A50001" + Head + "E5A50002",
       "each 12-byte half must begin with the first 8 bytes of KUP_SECURITY_CODE"},
      {"second half's head", Code, Head + "E5A50001" + "0B564C442D42524EE5A50002",
       "each 12-byte half must begin with the first 8 bytes of KUP_SECURITY_CODE"},
      {"equal tails", Code, Head + "E5A50001" + Head + "e5a50001", "the last 4 bytes of its two halves must differ"},
      {"first tail is the code's", Code, Head + "19970341" + Head + "E5A50002", "must differ from the last 4 bytes of"},
      {"second tail is the code's", Code, Head + "E5A50001" + Head + "19970341",
       "must differ from the last 4 bytes of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = RunCheck(c.code, c.payload);
    EXPECT_NE(result.exitCode, 0);
    // A nonzero exit code alone could also come from a command ended by a signal, which gives -1;
    // the message ties the refusal to the rule under test.
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // Neither value, nor the code's tail, shows in the message.
    for (const std::string& secret : {c.code, c.payload, std::string("19970341")})
      EXPECT_EQ(result.output.find(secret), std::string::npos) << result.output;
  }
}

}  // namespace
