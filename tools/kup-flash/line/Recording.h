#pragma once
// A line's record of each port's outcome (--report), written by the parent for every port
// whatever became of its member. The lines are queued for one writer (ReportWriter): a reader
// of the report that is slow or stuck holds no member up, and whether a line was written is
// settled once every member has ended.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Options.h"
#include "Outcome.h"
#include "record/ReportWriter.h"
#include "single/FlashImage.h"

namespace kup::flash {

class Recording {
 public:
  // The report is opened now, once: later lines go where the path led at the start. A line
  // not written is said through say, with the port it is of, once for a spell of them.
  Recording(const Options& options, const FlashImage& image, ReportWriter::Say say);

  // Queues the line of outcome, the index-th outcome kept for port (0 where a port has one).
  void Record(std::size_t port, std::size_t index, const PortOutcome& outcome);

  // Waits for every line queued; an update that succeeded but whose line was lost takes the
  // report's status and its failure. outcomeOf gives the outcome kept for (port, index).
  void Settle(const std::function<PortOutcome&(std::size_t port, std::size_t index)>& outcomeOf);

  // A line of another kind (the shift's summary), written before the end.
  void WriteLast(std::string line, std::string about);
  std::size_t NotWritten() const { return writer_.NotWritten(); }
  // "PATH: 3 of 40 report lines were not written", or empty.
  std::string CountText() const { return writer_.CountText(); }

 private:
  struct Queued {
    std::size_t ticket;
    std::size_t port;
    std::size_t index;
  };
  const Options& options_;
  const FlashImage& image_;
  ReportWriter writer_;
  std::mutex lock_;
  std::vector<Queued> queued_;
};

}  // namespace kup::flash
