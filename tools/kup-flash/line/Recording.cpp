#include "Recording.h"

#include "Cancel.h"
#include "single/Report.h"

namespace kup::flash {

Recording::Recording(const Options& options, const FlashImage& image, ReportWriter::Say say)
    : options_(options), image_(image), writer_(options.report, std::move(say), &CancelRequested()) {}

void Recording::Record(std::size_t port, std::size_t index, const PortOutcome& outcome) {
  if (!writer_.Enabled()) return;
  const std::size_t ticket = writer_.Write(UpdateRecordLine(outcome, image_, PlaceOf(outcome, options_.stationName)),
                                           RecordName(outcome), port);
  const std::lock_guard<std::mutex> guard(lock_);
  queued_.push_back({ticket, port, index});
}

void Recording::Settle(const std::function<PortOutcome&(std::size_t port, std::size_t index)>& outcomeOf) {
  writer_.Finish();
  const std::lock_guard<std::mutex> guard(lock_);
  for (const Queued& line : queued_) {
    const std::string failure = writer_.Failure(line.ticket);
    if (failure.empty()) continue;
    PortOutcome& outcome = outcomeOf(line.port, line.index);
    const int status = StatusWithRecord(outcome, failure);
    if (status == outcome.exitCode) continue;
    outcome.exitCode = status;
    outcome.result.clear();
    outcome.message = failure;
  }
}

void Recording::WriteLast(std::string line, std::string about) {
  if (!writer_.Enabled()) return;
  writer_.Write(std::move(line), std::move(about));
  writer_.Finish();
}

}  // namespace kup::flash
