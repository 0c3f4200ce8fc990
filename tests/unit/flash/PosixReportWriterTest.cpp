// The report's writer: lines in order, a file opened once, failures said once and counted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "record/ReportWriter.h"
#include "single/Report.h"

namespace kup::flash {
namespace {

std::string WrittenText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

PortOutcome WriterOutcome(const std::string& port, int exitCode) {
  PortOutcome outcome;
  outcome.port = port;
  outcome.exitCode = exitCode;
  return outcome;
}

// What the report's writer said, by port.
struct WriterSaid {
  std::mutex lock;
  std::vector<std::pair<std::size_t, std::string>> texts;
  ReportWriter::Say Sink() {
    return [this](std::size_t port, const std::string& text) {
      const std::lock_guard<std::mutex> guard(lock);
      texts.emplace_back(port, text);
    };
  }
};

TEST(ReportWriter, WritesEveryLineInTheOrderQueued) {
  test::TempDir dir;
  const std::string path = dir / "updates.jsonl";
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  std::vector<std::size_t> tickets;
  for (int n = 0; n < 50; ++n) tickets.push_back(writer.Write("{\"n\":" + std::to_string(n) + "}\n", "line"));
  writer.Finish();
  std::string expected;
  for (int n = 0; n < 50; ++n) expected += "{\"n\":" + std::to_string(n) + "}\n";
  EXPECT_EQ(WrittenText(path), expected);
  for (const std::size_t ticket : tickets) EXPECT_EQ(writer.Failure(ticket), "");
  EXPECT_EQ(writer.NotWritten(), 0u);
  EXPECT_EQ(writer.CountText(), "");
  EXPECT_TRUE(said.texts.empty());
}

// Opened once: the path swapped for a link elsewhere takes nothing, the file opened keeps
// every line.
TEST(ReportWriter, APathReplacedAfterTheOpenIsNotFollowed) {
  test::TempDir dir;
  const std::string path = dir / "updates.jsonl";
  const std::string other = dir / "other";
  std::ofstream(other) << "other\n";
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  writer.Write("{\"n\":1}\n", "line 1");
  writer.Finish();
  std::filesystem::rename(path, dir / "kept.jsonl");
  std::filesystem::create_symlink(other, path);
  writer.Write("{\"n\":2}\n", "line 2");
  writer.Finish();
  EXPECT_EQ(WrittenText(dir / "kept.jsonl"), "{\"n\":1}\n{\"n\":2}\n");
  EXPECT_EQ(WrittenText(other), "other\n");
}

// A report that cannot be opened fails every line; said once, with the port it is of, and
// counted. Only an update that succeeded changes its status.
TEST(ReportWriter, AReportThatCannotBeWrittenIsSaidOnceAndCounted) {
  test::TempDir dir;
  const std::string path = dir.Path().string();  // a directory
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  const PortOutcome succeeded = WriterOutcome("/dev/ttyACM0", Updated);
  const PortOutcome failed = WriterOutcome("COM2", DeviceFailed);
  const std::size_t first = writer.Write("{}\n", RecordName(succeeded), 3);
  const std::size_t second = writer.Write("{}\n", RecordName(failed), 4);
  writer.Finish();
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_EQ(said.texts[0].first, 3u);
  EXPECT_EQ(said.texts[0].second, path + ": the report of /dev/ttyACM0 was not written: Is a directory");
  EXPECT_THAT(writer.Failure(second), ::testing::StartsWith(path + ": the report of COM2 was not written: "));
  EXPECT_EQ(writer.NotWritten(), 2u);
  EXPECT_EQ(writer.CountText(), path + ": 2 of 2 report lines were not written");
  EXPECT_EQ(StatusWithRecord(succeeded, writer.Failure(first)), ReportFailed);
  EXPECT_EQ(StatusWithRecord(failed, writer.Failure(second)), DeviceFailed);
  EXPECT_EQ(StatusWithRecord(succeeded, ""), Updated);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  EXPECT_STREQ(ResultName(ReportFailed), "report not written");
}

// A spell of failures is said once; a line written ends it, and the next failure is said.
TEST(ReportWriter, AFileThatComesBackEndsTheSpell) {
  test::TempDir dir;
  const std::string path = dir / "r.jsonl";
  WriterSaid said;
  ReportWriter writer(path, said.Sink());
  // A line cut short by the file-size limit is not written, and cut back.
  const rlimit before = [] {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    return limit;
  }();
  const std::string line = "{\"n\":1}\n";
  writer.Write(line, "line 1");
  writer.Finish();
  signal(SIGXFSZ, SIG_IGN);
  const rlimit tight = {line.size(), before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  writer.Write(line, "line 2");
  writer.Write(line, "line 3");
  writer.Finish();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  writer.Write(line, "line 4");
  writer.Finish();
  EXPECT_EQ(WrittenText(path), line + line);
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_EQ(said.texts[0].second, path + ": line 2 was not written: File too large");
  EXPECT_EQ(writer.CountText(), path + ": 2 of 4 report lines were not written");
}

}  // namespace
}  // namespace kup::flash
