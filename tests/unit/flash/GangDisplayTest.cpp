// How a gang's display fits the terminal it is shown on: what the terminal on standard error
// takes, and the bars and labels fitted to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/System.h"

namespace kup::flash {
namespace {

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
