// kup-flash started or ended in the ways a shell, a pipeline or a supervisor can: without
// standard descriptors, with a reader that goes away, hung up, killed outright. Whatever
// happens, nothing of ours may land on the line, the port must be free afterwards, and a
// simulator must not outlive us.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "Spawn.h"

namespace kup::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bounds that only catch a hang.
constexpr auto Hang = 60s;

// A program started with some of its standard descriptors closed; the others are pipes to us
// (standard input: /dev/null).
class Launched {
 public:
  Launched(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, const std::set<int>& closed = {}) {
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    for (int fd : {1, 2}) {
      if (!closed.count(fd) && pipe2(pipes[fd], O_CLOEXEC) != 0) std::abort();
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (!closed.count(0)) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (null != 0) close(null);
      }
      for (int fd : {1, 2}) {
        if (!closed.count(fd)) dup2(pipes[fd][1], fd);
      }
      for (int fd : closed) close(fd);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    for (int fd : {1, 2}) {
      if (pipes[fd][1] >= 0) close(pipes[fd][1]);
      read_[fd] = pipes[fd][0];
    }
  }
  ~Launched() {
    for (int fd : read_) {
      if (fd >= 0) close(fd);
    }
    if (code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // One line of standard output (1) or error (2); empty at its end or after the bound.
  std::string ReadLine(int which) {
    std::string line;
    const auto end = Clock::now() + Hang;
    while (Clock::now() < end) {
      pollfd p{read_[which], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(read_[which], &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
    return line;
  }
  // Our end of the program's standard output (1) or error (2) goes: its next write there
  // finds no reader.
  void CloseReader(int which) {
    close(read_[which]);
    read_[which] = -1;
  }
  void Signal(int signalNumber) { kill(pid_, signalNumber); }
  // The exit status, 128 + signal, or -1 after the hang bound. The pipes hold all it writes.
  int Wait() {
    const auto end = Clock::now() + Hang;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int read_[3] = {-1, -1, -1};
  int code_ = -1;
};

// The device's side after an update: the verdict and what it saw besides records.
void ExpectCleanVerdict(Spawn& sim) {
  EXPECT_EQ(sim.Wait(Hang), 0) << sim.err;
  EXPECT_THAT(sim.err, HasSubstr("verdict: good"));
  EXPECT_THAT(sim.err, Not(HasSubstr("ignored")));
  EXPECT_THAT(sim.err, Not(HasSubstr("refused")));
}

struct ClosedCase {
  const char* name;
  std::set<int> closed;
  std::vector<std::string> flashArgs;
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

class KupFlashStartedWithout : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(KupFlashStartedWithout, UpdatesAndSendsNothingOfItsOwnToTheDevice) {
  const ClosedCase& c = GetParam();
  Spawn sim(KUP_SIM, {"--power-delay", "50", "--expect-image", KUP_IMAGE});
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  Launched flash(KUP_FLASH, c.flashArgs, {{"KUP_COM1", port}}, c.closed);
  EXPECT_EQ(flash.Wait(), 0);
  ExpectCleanVerdict(sim);
}

INSTANTIATE_TEST_SUITE_P(
    StandardDescriptors, KupFlashStartedWithout,
    ::testing::Values(
        // The log went to standard output: the port would be descriptor 1.
        ClosedCase{"OutputAndError", {1, 2}, {"--quiet"}},
        // The progress goes to standard error: the port would be descriptor 2.
        ClosedCase{"Error", {2}, {}},
        ClosedCase{"Output", {1}, {"--quiet"}}),
    [](const auto& c) { return std::string(c.param.name); });

struct ReaderCase {
  const char* name;
  int stream;                         // whose reader goes away
  bool afterFirstLine;                // else at once
  std::vector<std::string> flashArgs;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class KupFlashReaderGoesAway : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(KupFlashReaderGoesAway, TheUpdateStillRunsToItsEnd) {
  const ReaderCase& c = GetParam();
  Spawn sim(KUP_SIM, {"--power-delay", "50", "--expect-image", KUP_IMAGE});
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  Launched flash(KUP_FLASH, c.flashArgs, {{"KUP_COM1", port}});
  if (c.afterFirstLine) {
    ASSERT_EQ(flash.ReadLine(c.stream), "Connect Korvald to AC !");
  }
  flash.CloseReader(c.stream);
  EXPECT_EQ(flash.Wait(), 0);
  ExpectCleanVerdict(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, KupFlashReaderGoesAway,
    ::testing::Values(
        // `kup-flash | head -1`
        ReaderCase{"OutputAfterTheFirstLine", 1, true, {"--quiet"}},
        // the progress lines' reader is gone before the first of them
        ReaderCase{"ErrorAtOnce", 2, false, {}}),
    [](const auto& c) { return std::string(c.param.name); });

// Opens the port as an updater does: exclusively, and not in exclusive mode for anyone else.
std::string PortIsFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  std::string problem;
  int exclusive = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = std::string("lock: ") + std::strerror(errno);
  } else if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    problem = "left in exclusive mode (TIOCEXCL)";
  }
  close(fd);
  return problem;
}

struct HangUpCase {
  const char* name;
  std::vector<std::string> simArgs;
  const char* lastLine;  // the log line after which the terminal goes
  std::size_t lines;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class KupFlashTerminalHangsUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(KupFlashTerminalHangsUp, TheRunIsCancelledWithItsCleanUp) {
  const HangUpCase& c = GetParam();
  // A second run keeps the pty there after the host's close.
  std::vector<std::string> simArgs = {"--power-delay", "50", "--runs", "2"};
  simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
  Spawn sim(KUP_SIM, simArgs);
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty());
  Spawn flash(KUP_FLASH, {"--quiet"}, {{"KUP_COM1", port}});
  std::string line;
  std::size_t lines = 0;
  do {
    line = flash.ReadLine(Hang);
    ASSERT_FALSE(line.empty()) << "never logged '" << c.lastLine << "'";
    ++lines;
  } while (line != c.lastLine);
  flash.Signal(SIGHUP);
  EXPECT_EQ(flash.Wait(Hang), 130) << flash.err;
  EXPECT_EQ(flash.out, "") << "logged on after the hang-up";
  EXPECT_EQ(lines, c.lines);
  EXPECT_THAT(flash.err, Not(HasSubstr("Hardware")));
  // The clean-up closed the port, with its lock and exclusive mode.
  EXPECT_EQ(PortIsFree(port), "");
}

INSTANTIATE_TEST_SUITE_P(
    MidRun, KupFlashTerminalHangsUp,
    ::testing::Values(
        HangUpCase{"PowerUpWait", {"--fault", "silent"}, "Connect Korvald to AC !", 1},
        HangUpCase{"RecordAnswerWait", {"--fault", "delay-at=5:5000"}, "Update is running !!", 7}),
    [](const auto& c) { return std::string(c.param.name); });

// The children of a process, with their program names (from /proc).
std::map<pid_t, std::string> Children(pid_t parent) {
  std::map<pid_t, std::string> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
    children[std::stoi(name)] = text.substr(text.find('(') + 1, close - text.find('(') - 1);
  }
  return children;
}

// True while pid is a live process (a zombie has ended; who reaps it is not up to us).
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

struct KillCase {
  const char* name;
  int signalNumber;
  int code;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KupFlashSimulateEnded : public ::testing::TestWithParam<KillCase> {};

TEST_P(KupFlashSimulateEnded, TakesTheSimulatorAndLeavesNoFilesBehind) {
  const KillCase& c = GetParam();
  std::string pattern = (fs::temp_directory_path() / "kup-flash-tmp-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path tmp = pattern;
  Launched flash(KUP_FLASH, {"--simulate", "--quiet"}, {{"TMPDIR", tmp.string()}});

  // As soon as the simulator runs, before it has seen the port opened or the device powered.
  pid_t sim = -1;
  for (const auto end = Clock::now() + Hang; sim < 0 && Clock::now() < end; std::this_thread::sleep_for(1ms)) {
    for (const auto& [pid, name] : Children(flash.Pid())) {
      if (name == "kup-sim") sim = pid;
    }
  }
  ASSERT_GT(sim, 0) << "kup-flash never started kup-sim";
  flash.Signal(c.signalNumber);
  EXPECT_EQ(flash.Wait(), c.code);

  const auto end = Clock::now() + 10s;
  while (Alive(sim) && Clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Alive(sim)) << "kup-sim outlived kup-flash";
  if (Alive(sim)) kill(sim, SIGKILL);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{});
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
}

INSTANTIATE_TEST_SUITE_P(Signals, KupFlashSimulateEnded,
                         ::testing::Values(KillCase{"Kill", SIGKILL, 128 + SIGKILL}, KillCase{"HangUp", SIGHUP, 130}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kup::test
