// How the line's displays fit the terminal they are shown on: what the terminal on standard
// error takes, and the gang's bars, the station's lines and the labels fitted to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "line/EscapeControls.h"
#include "Captured.h"
#include "line/GangDisplay.h"
#include "line/StationDisplay.h"
#include "single/ProgressDisplay.h"
#include "line/TextWidth.h"
#include "platform/Terminal.h"

namespace kup::flash {
namespace {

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

  // Every bar starts in the same column and ends in the 79th, on a terminal that does not
  // tell its size (the one the test may run on must not count).
  Captured bars;
  GangDisplay display(bars.File(), ProgressDisplay::Style::Bar, ports, std::nullopt);
  for (std::size_t port = 0; port < ports.size(); ++port) display.Progress(port, 100, 100);
  const std::size_t before = bars.Text().size();
  display.Message(0, "fertig");
  const std::vector<std::string> drawn = Lines(bars.Text().substr(before));
  const std::string bar = ProgressDisplay::BarText(100, 100, 0, 72);
  EXPECT_EQ(drawn, (std::vector<std::string>{"\x1b[3A\r\x1b[JGerät: fertig", "\r\x1b[KGerät: " + bar,
                                             "\r\x1b[KCOM12: " + bar, "\r\x1b[K端口:  " + bar}));
}

// What a display drew, as the terminal shows it: the lines and redrawn lines without the
// cursor moves and erasures.
std::vector<std::string> Shown(const std::string& text) {
  std::vector<std::string> shown(1);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\x1b') {
      at = text.find_first_of("ABJK", at);  // the end of our moves and erasures
      if (!shown.back().empty()) shown.emplace_back();
    } else if (text[at] == '\r' || text[at] == '\n') {
      if (!shown.back().empty()) shown.emplace_back();
    } else {
      shown.back().push_back(text[at]);
    }
  }
  if (shown.back().empty()) shown.pop_back();
  return shown;
}

TEST(GangDisplay, BarsFitTheTerminalOrGiveWayToPlainLines) {
  struct Case {
    std::size_t ports;
    std::optional<platform::TerminalSize> terminal;
    bool bars;
    std::size_t lineWidth;  // of a bar at its end
  };
  // A label is "COM1: ", six columns; the shortest bar at 100/100 with it 34.
  const Case cases[] = {
      {3, std::nullopt, true, 79},  // a terminal that does not tell: as wide as ever
      {3, platform::TerminalSize{24, 80}, true, 79},
      {3, platform::TerminalSize{24, 200}, true, 79},
      {3, platform::TerminalSize{4, 80}, true, 79},  // three bars and the cursor's line below them
      {4, platform::TerminalSize{4, 80}, false, 0},
      {9, platform::TerminalSize{1, 80}, false, 0},
      {3, platform::TerminalSize{24, 50}, true, 49},  // the bar shortened
      {3, platform::TerminalSize{24, 35}, true, 34},  // the shortest bar just fits
      {3, platform::TerminalSize{24, 34}, false, 0},
      {3, platform::TerminalSize{24, 1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal ? ::testing::PrintToString(std::make_pair(c.terminal->rows, c.terminal->columns))
                            : std::string("no size"));
    std::vector<std::string> ports;
    for (std::size_t port = 1; port <= c.ports; ++port) ports.push_back("COM" + std::to_string(port));
    Captured out;
    {
      GangDisplay display(out.File(), ProgressDisplay::Style::Bar, ports, c.terminal);
      for (int done = 1; done <= 100; ++done) {
        for (std::size_t port = 0; port < ports.size(); ++port) display.Progress(port, done, 100);
      }
      display.Message(0, "Update successful !");
    }
    const std::string text = out.Text();
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.bars);
    if (!c.bars) {
      EXPECT_EQ(Count(text, "100 % (100/100 records)\n"), static_cast<int>(c.ports));
      continue;
    }
    const std::vector<std::string> shown = Shown(text);
    for (const std::string& line : shown) {
      EXPECT_LE(line.size(), c.lineWidth) << line;
    }
    ASSERT_GE(shown.size(), c.ports);
    for (std::size_t port = 0; port < c.ports; ++port) {
      const std::string& last = shown[shown.size() - c.ports + port];
      EXPECT_EQ(last.size(), c.lineWidth) << last;
      EXPECT_THAT(last, ::testing::EndsWith("]  100/100  100 %"));
    }
  }
}

// A port whose total makes its bar too wide for the line, once the bars are drawn: they make
// way for plain lines.
TEST(GangDisplay, ABarThatNoLongerFitsGivesWayToPlainLines) {
  Captured out;
  GangDisplay display(out.File(), ProgressDisplay::Style::Bar, {"COM1", "COM2"}, platform::TerminalSize{24, 40});
  display.Progress(0, 1, 100);
  const std::size_t before = out.Text().size();
  display.Progress(1, 200000, 1000000);
  display.Message(0, "weiter");
  EXPECT_EQ(out.Text().substr(before), "\x1b[2A\r\x1b[JCOM2: 20 % (200000/1000000 records)\nCOM1: weiter\n");
}

TEST(GangDisplay, ABarDropsItsRateBeforeItGrowsPastTheLine) {
  struct Case {
    int done;
    int total;
    double rate;
    int width;
    double shownRate;  // -1: nothing fits
  };
  const Case cases[] = {
      {50, 100, 6.2, 79, 6.2},  {50, 100, 6.2, 49, 6.2}, {50, 100, 6.2, 48, 0.0}, {50, 100, 6.2, 27, 0.0},
      {100, 100, 0.0, 28, 0.0}, {100, 100, 0.0, 27, -1}, {50, 100, 6.2, 0, -1},   {50, 100, 6.2, -5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::make_tuple(c.done, c.total, c.rate, c.width)));
    const std::string text = GangDisplay::BarTextWithin(c.done, c.total, c.rate, c.width);
    if (c.shownRate < 0) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(text, ProgressDisplay::BarText(c.done, c.total, c.shownRate, c.width));
      EXPECT_LE(static_cast<int>(text.size()), c.width);
    }
  }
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
  GangDisplay display(bars.File(), ProgressDisplay::Style::Bar, ports, std::nullopt);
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
  void Resize(unsigned short rows, unsigned short columns) const {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    ioctl(slave_, TIOCSWINSZ, &size);
  }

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

TEST(TerminalQuestions, TheSizeOfTheTerminalOnStandardError) {
  {
    StderrOnPty pty;
    ASSERT_TRUE(pty.Ready()) << "no pseudo-terminal";
    pty.Resize(30, 100);
    const auto size = platform::StderrTerminalSize();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->rows, 30);
    EXPECT_EQ(size->columns, 100);
    // One that was never told its size.
    pty.Resize(0, 0);
    EXPECT_FALSE(platform::StderrTerminalSize());
  }
  // A file is no terminal.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  const bool sized = platform::StderrTerminalSize().has_value();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(file);
  EXPECT_FALSE(sized);
}

// The display asks the terminal on standard error for its size: bars only where they fit.
TEST(GangDisplay, BarsOnlyWhereTheTerminalOnStandardErrorHasRoomForThem) {
  StderrOnPty pty;
  ASSERT_TRUE(pty.Ready()) << "no pseudo-terminal";
  const std::vector<std::string> ports = {"COM1", "COM2", "COM3", "COM4", "COM5"};
  struct Case {
    unsigned short rows;
    unsigned short columns;
    bool bars;
  };
  const Case cases[] = {{24, 80, true}, {5, 80, false}, {24, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::make_pair(c.rows, c.columns)));
    pty.Resize(c.rows, c.columns);
    Captured out;
    {
      GangDisplay display(out.File(), ProgressDisplay::Style::Bar, ports);
      for (std::size_t port = 0; port < ports.size(); ++port) display.Progress(port, 10, 10);
    }
    const std::string text = out.Text();
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.bars) << text;
    EXPECT_EQ(Count(text, "100 % (10/10 records)\n"), c.bars ? 0 : 5) << text;
  }
}

// The station's lines drawn in place fit the terminal on standard error: a line that wraps
// would leave a copy of itself behind at every redraw. Where the lines and the one below them
// do not fit its height, a line per event instead.
TEST(StationDisplay, LinesInPlaceFitTheTerminalOnStandardError) {
  const auto failedRun = [](int run, int exitCode, const std::string& message) {
    PortOutcome outcome;
    outcome.port = "COM1";
    outcome.run = run;
    outcome.exitCode = exitCode;
    outcome.message = message;
    return outcome;
  };
  StderrOnPty pty;
  ASSERT_TRUE(pty.Ready()) << "no pseudo-terminal";
  const std::string failure = "Hardware antwortet nicht ! " + std::string(70, 'x');
  struct Case {
    unsigned short rows;
    unsigned short columns;
    bool inPlace;
  };
  const Case cases[] = {{24, 40, true}, {24, 80, true}, {24, 200, true}, {3, 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::make_pair(c.rows, c.columns)));
    pty.Resize(c.rows, c.columns);
    Captured out;
    {
      StationDisplay display(out.File(), true, {"COM1", "/dev/ttyUSB0"});
      display.Waiting(0, 1);
      display.Detected(0);
      display.Finished(0, failedRun(1, DeviceFailed, failure));
      display.Waiting(0, 2);
    }
    const std::string text = out.Text();
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.inPlace) << text;
    if (!c.inPlace) continue;
    // What the terminal shows of each line: the cursor moves and erases taken out.
    std::istringstream shown(std::regex_replace(text, std::regex("\x1b\\[[0-9;]*[A-Za-z]|\r"), ""));
    for (std::string line; std::getline(shown, line);) {
      EXPECT_LT(TextWidth(line), c.columns) << line;
    }
    // The wide terminal shows the whole of the failure.
    if (c.columns == 200) {
      EXPECT_THAT(text, ::testing::HasSubstr("last: device failed"));
    }
  }
}

#endif

}  // namespace
}  // namespace kup::flash
