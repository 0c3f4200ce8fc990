#include "Recording.h"

#include "single/Report.h"

namespace kup::flash {

void RecordOutcome(const Options& options, const FlashImage& image, PortOutcome& outcome,
                   const std::function<void(const std::string&)>& say) {
  if (options.report.empty()) return;
  std::string failure;
  const int status = AppendUpdateRecord(options.report, outcome, image, failure);
  if (failure.empty()) return;
  say("kup-flash: " + failure);
  if (status != outcome.exitCode) {
    outcome.exitCode = status;
    outcome.result.clear();
    outcome.message = failure;
  }
}

}  // namespace kup::flash
