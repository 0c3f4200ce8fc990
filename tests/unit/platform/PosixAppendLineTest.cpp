// A report line goes into a file whole or not at all, and never holds the program up for good.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "TempDir.h"
#include "platform/AppendLine.h"

namespace kup::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A full disk, as far as one process sees it: the file may grow by room bytes more.
// Runs in a child, where the limit stays; its exit status says whether AppendLine failed
// with a short write.
int AppendWithRoom(const std::string& path, const std::string& line, off_t room) {
  const pid_t child = fork();
  if (child == 0) {
    struct stat status = {};
    stat(path.c_str(), &status);
    const rlim_t limit = static_cast<rlim_t>(status.st_size + room);
    const rlimit size = {limit, limit};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(3);
    std::string error;
    const bool written = AppendLine(path, line, error);
    _exit(written ? 1 : error.find("only " + std::to_string(room) + " of") == 0 ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AppendLine, ALineCutShortIsCutBackSoThatTheNextOneStandsOnItsOwn) {
  test::TempDir dir;
  const std::string path = dir / "report.jsonl";
  std::string error;
  const std::string first = "{\"port\":\"COM1\"}\n";
  ASSERT_TRUE(AppendLine(path, first, error)) << error;

  const std::string record(361, 'x');
  EXPECT_EQ(AppendWithRoom(path, record + "\n", 100), 0) << "a short write must be reported as one";
  EXPECT_EQ(Contents(path), first) << "the 100 bytes that went in must be gone";

  const std::string next = "{\"port\":\"COM2\"}\n";
  ASSERT_TRUE(AppendLine(path, next, error)) << error;
  EXPECT_EQ(Contents(path), first + next);
}

TEST(AppendLine, AFifoThatNobodyReadsFailsAtOnce) {
  test::TempDir dir;
  const std::string path = dir / "report.fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(AppendLine(path, "{}\n", error));
  EXPECT_EQ(error, "nobody reads it");
}

// A reader that holds the FIFO open but takes nothing: the wait ends at a cancel.
TEST(AppendLine, ACancelEndsTheWaitForAReaderThatTakesNothing) {
  test::TempDir dir;
  const std::string path = dir / "report.fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Reader and writer in one: we fill the pipe and never read it.
  const int held = open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string filler(4096, 'f');
  while (write(held, filler.data(), filler.size()) > 0) {
  }
  std::atomic<bool> cancel{false};
  std::string error;
  bool written = true;
  std::thread writer([&] { written = AppendLine(path, "{\"port\":\"COM1\"}\n", error, &cancel); });
  std::this_thread::sleep_for(200ms);
  cancel = true;
  writer.join();
  close(held);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "cancelled");
}

TEST(AppendLine, AFileThatCannotBeOpenedGivesTheSystemsText) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(AppendLine(dir / "no such folder/r.jsonl", "{}\n", error));
  EXPECT_THAT(error, HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace kup::platform
