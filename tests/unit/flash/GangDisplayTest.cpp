// How a gang's display fits the terminal it is shown on: what the terminal on standard error
// takes, and the bars and labels fitted to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "EscapeControls.h"
#include "GangDisplay.h"
#include "ProgressDisplay.h"
#include "TextWidth.h"
#include "platform/System.h"

namespace kup::flash {
namespace {

using ::testing::HasSubstr;

// What a test's FILE* received.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* File() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  std::FILE* file_;
};

// The lines of text, each without its end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(EscapeControls, ControlsAreWrittenOutAndAllElseStaysAsItIs) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Lösche 4 interne Speicher", "Lösche 4 interne Speicher"},
      {"端口 e\u0301", "端口 e\u0301"},
      {"\\\\.\\COM10", "\\\\.\\COM10"},  // Windows' device names keep their backslashes
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\u0085\u009b1A\u00a0\u00c4", "\\u0085\\u009b1A\u00a0\u00c4"},  // C1 controls, then no-break space and Ä
      {"\xff\xc2", "\xff\xc2"},  // no UTF-8, and a lead byte cut short: left to the terminal
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text), c.shown) << ::testing::PrintToString(c.text);
}

TEST(TextWidth, ColumnsAsATerminalShowsTheText) {
  struct Case {
    std::string text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"COM1", 4},
      {"Gerät", 5},         // two bytes, one character
      {"e\u0301", 1},       // a combining accent adds none
      {"a\u200Bb", 2},      // nor a zero-width space
      {"\u05E9\u05C1", 1},  // nor a Hebrew point
      {"端口", 4},          // East Asian wide: two each
      {"한국", 4},
      {"\uFF76", 1},      // halfwidth katakana: one
      {"\u3000", 2},      // the ideographic space: two
      {"\U0001F600", 2},  // an emoji
      {"\U00010348", 1},  // four bytes, one narrow character
      {"\xFF\xFE", 2},    // bytes that are no UTF-8: one each
      {"Ger\xC3", 4},     // a sequence cut short
      {"\xE2\x82 ok", 5},
      {"\xC0\xAF", 2},          // an overlong "/"
      {"\xED\xA0\x80", 3},      // a surrogate
      {"\xF4\x90\x80\x80", 4},  // past U+10FFFF
      {"\xC3\xA4\x80", 2},      // a stray continuation after a whole character
  };
  for (const Case& c : cases) EXPECT_EQ(TextWidth(c.text), c.columns) << ::testing::PrintToString(c.text);
}

// Labels are padded to the columns a terminal shows, not to bytes: "Gerät" is five columns in
// six bytes, "端口" four columns in six.
TEST(GangDisplay, LabelsArePaddedToTheColumnsTheTerminalShows) {
  const std::vector<std::string> ports = {"Gerät", "COM12", "端口"};
  Captured lines;
  {
    GangDisplay display(lines.File(), ProgressDisplay::Style::Lines, ports);
    for (std::size_t port = 0; port < ports.size(); ++port) display.Message(port, "bereit");
    display.Progress(2, 1, 10);
  }
  EXPECT_EQ(lines.Text(), "Gerät: bereit\nCOM12: bereit\n端口:  bereit\n端口:  10 % (1/10 records)\n");

  // Every bar starts in the same column and ends in the 79th.
  Captured bars;
  GangDisplay display(bars.File(), ProgressDisplay::Style::Bar, ports);
  for (std::size_t port = 0; port < ports.size(); ++port) display.Progress(port, 100, 100);
  const std::size_t before = bars.Text().size();
  display.Message(0, "fertig");
  const std::vector<std::string> drawn = Lines(bars.Text().substr(before));
  const std::string bar = ProgressDisplay::BarText(100, 100, 0, 72);
  EXPECT_EQ(drawn, (std::vector<std::string>{"\x1b[3A\r\x1b[JGerät: fertig", "\r\x1b[KGerät: " + bar,
                                             "\r\x1b[KCOM12: " + bar, "\r\x1b[K端口:  " + bar}));
}

// A port's name or message with a line end or an escape in it must stay on its one line and
// move no cursor: the bars are redrawn by counting lines.
TEST(GangDisplay, ControlCharactersInNamesAndMessagesAreShownWrittenOut) {
  const std::vector<std::string> ports = {"COM\n1", "COM2"};
  Captured lines;
  {
    GangDisplay display(lines.File(), ProgressDisplay::Style::Lines, ports);
    display.Message(0, "Zeile 1\r\nZeile 2\x1b[2J");
    display.Message(1, "Lösche\tjetzt");
    display.Progress(0, 5, 10);
  }
  EXPECT_EQ(lines.Text(),
            "COM\\n1: Zeile 1\\r\\nZeile 2\\x1b[2J\n"
            "COM2:   Lösche\\tjetzt\n"
            "COM\\n1: 50 % (5/10 records)\n");

  Captured bars;
  GangDisplay display(bars.File(), ProgressDisplay::Style::Bar, ports);
  display.Progress(1, 10, 10);
  const std::size_t before = bars.Text().size();
  display.Message(1, "eins\nzwei\x1b[1A");
  const std::vector<std::string> drawn = Lines(bars.Text().substr(before));
  ASSERT_EQ(drawn.size(), 3u) << bars.Text();
  EXPECT_EQ(drawn[0], "\x1b[2A\r\x1b[JCOM2:   eins\\nzwei\\x1b[1A");
  EXPECT_THAT(drawn[1], ::testing::StartsWith("\r\x1b[KCOM\\n1: ["));
  EXPECT_THAT(drawn[2], ::testing::StartsWith("\r\x1b[KCOM2:   ["));
}

#ifndef _WIN32

// Sets or clears TERM for the life of the object.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* value) {
    if (const char* old = std::getenv("TERM")) old_ = old;
    if (value != nullptr) {
      setenv("TERM", value, 1);
    } else {
      unsetenv("TERM");
    }
  }
  ~ScopedTerm() {
    if (old_) {
      setenv("TERM", old_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  ScopedTerm(const ScopedTerm&) = delete;
  ScopedTerm& operator=(const ScopedTerm&) = delete;

 private:
  std::optional<std::string> old_;
};

// Standard error on a pseudo-terminal for the life of the object, as when run from a shell;
// under the test runner it is a pipe or a file.
class StderrOnPty {
 public:
  StderrOnPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) return;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0 && dup2(slave_, STDERR_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~StderrOnPty() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  StderrOnPty(const StderrOnPty&) = delete;
  StderrOnPty& operator=(const StderrOnPty&) = delete;

  bool Ready() const { return saved_ >= 0; }

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_ = -1;
};

TEST(TerminalQuestions, ADumbOrUnnamedTerminalTakesNoCursorMoves) {
  struct Case {
    const char* term;
    bool moves;
  };
  const Case cases[] = {
      {nullptr, false},
      {"", false},
      {"dumb", false},
      {"xterm-256color", true},
      {"linux", true},
      {"vt100", true},
      {"screen.xterm-256color", true},
      {"dumber", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::TermTakesCursorMoves(c.term), c.moves) << (c.term ? c.term : "(unset)");
  }

  // The same answers for standard error on a real terminal, TERM as the environment has it.
  StderrOnPty pty;
  ASSERT_TRUE(pty.Ready()) << "no pseudo-terminal";
  ASSERT_TRUE(platform::StderrIsTerminal());
  for (const Case& c : cases) {
    const ScopedTerm term(c.term);
    EXPECT_EQ(platform::StderrTakesCursorMoves(), c.moves) << (c.term ? c.term : "(unset)");
  }
}

#endif

}  // namespace
}  // namespace kup::flash
