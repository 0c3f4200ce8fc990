#pragma once
// The report's writer: lines are queued by whoever has one ready and written, in order, by
// one thread of their own, so that a slow or stuck reader of the report never holds up an
// update. The report is opened once, at the start: a path replaced or made a link later is
// not followed. Where it is the file standard output or error already leads to (--report
// /dev/stdout, or a path to the file of a `>`), its lines go through that stream, in turn with
// everything else written there.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppendFile.h"

namespace kup::flash {

class ReportWriter {
 public:
  // Tells the operator of a report line that cannot be written, with the port it is of.
  using Say = std::function<void(std::size_t port, const std::string& text)>;

  // path empty: no report, and nothing is written. A file that cannot be opened fails every
  // line with the open's text. A set cancel ends a wait for a reader that takes nothing (that
  // line is not written), never a line that can be written.
  ReportWriter(std::string path, Say say, const std::atomic<bool>* cancel = nullptr);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  bool Enabled() const { return !path_.empty(); }

  // Queues line (its end included); about names it where a failure is said ("the report of
  // COM1"), port is handed to Say. Returns the line's ticket, for Failure. The first failure
  // of a spell is said ("PATH: the report of COM1 was not written: why"), not every line of it.
  std::size_t Write(std::string line, std::string about, std::size_t port = 0);

  // Waits until every line queued is written or given up; a line queued later is written too.
  void Finish();
  // "PATH: 3 of 40 report lines were not written" where any of several were not; else empty.
  std::string CountText() const;

  // After Finish: why the line of ticket was not written; empty when it was.
  std::string Failure(std::size_t ticket) const;
  // Lines given up so far, and lines queued.
  std::size_t NotWritten() const;
  std::size_t Queued() const;
  const std::string& Path() const { return path_; }

 private:
  struct Line {
    std::string text;
    std::string about;
    std::size_t port;
  };
  void Run();
  // stuck: the line before was not written; finishing: Finish waits for the queue.
  bool Put(const std::string& text, bool stuck, bool finishing, std::string& error);

  const std::string path_;
  const Say say_;
  const std::atomic<bool>* cancel_;
  std::FILE* stream_ = nullptr;  // standard output or error, where the report is the same file
  platform::AppendFile file_;
  std::string openError_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Line> queue_;
  std::vector<std::string> failures_;  // by ticket: empty for a line written
  std::size_t done_ = 0;               // tickets written or given up
  std::size_t notWritten_ = 0;
  bool failing_ = false;  // the last line was not written: a spell of failures is said once
  bool finishing_ = false;
  bool stop_ = false;
  std::thread writer_;
};

}  // namespace kup::flash
