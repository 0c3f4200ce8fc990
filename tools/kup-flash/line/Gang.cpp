/*
 * Updates several ports at once through a MemberPool and gathers what the members say into one
 * display, one report and one closing table. The pool calls back through the Listener methods:
 * progress and texts go to the display, while an outcome waits in ports_ until Ended passes it to
 * Finish, which records and shows it. A member that was not started goes to Finish directly. The
 * index i means the same port in labels_, ports_, the display and the pool.
 */
#include "Gang.h"

#include <vector>

#include "GangDisplay.h"
#include "MemberPool.h"
#include "OutcomeTable.h"
#include "Recording.h"

namespace kup::flash {

namespace {

ProgressDisplay::Style DisplayStyle(const LineConsole& console) {
  if (console.quiet) return ProgressDisplay::Style::None;
  return console.cursorMoves ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines;
}

class Gang final : public MemberPool::Listener {
 public:
  // Members are built in the order they are declared, not the order written here: labels_ has to
  // stay ahead of display_, ports_ and pool_, which are built from it.
  Gang(const Options& options, const FlashImage& image, const LineConsole& console)
      : image_(image),
        console_(console),
        labels_(MemberLabels(options)),
        display_(console.display, DisplayStyle(console), labels_, console.terminal),
        recording_(options, image,
                   [this](std::size_t i, const std::string& text) { display_.Message(i, "kup-flash: " + text); }),
        ports_(labels_.size()),
        pool_(options, labels_, *this) {
    for (std::size_t i = 0; i < labels_.size(); ++i) ports_[i].outcome.port = labels_[i];
  }

  int Run() {
    pool_.Run(image_);
    // Settle gets references to the stored outcomes, so it has to run before they are copied for
    // the table and the exit status.
    recording_.Settle([this](std::size_t i, std::size_t) -> PortOutcome& { return ports_[i].outcome; });
    std::vector<PortOutcome> outcomes;
    for (const Port& port : ports_) outcomes.push_back(port.outcome);
    std::fputs(OutcomeTable(outcomes).c_str(), console_.table);
    std::fflush(console_.table);
    if (const std::string lost = recording_.CountText(); !lost.empty())
      std::fprintf(console_.display, "kup-flash: %s\n", lost.c_str());
    return GangExitCode(outcomes);
  }

 private:
  struct Port {
    PortOutcome outcome;
    bool gotOutcome = false;
  };

  void NotStarted(std::size_t i, PortOutcome outcome) override {
    ports_[i].outcome = std::move(outcome);
    Finish(i, ports_[i].outcome);
  }

  void Message(std::size_t i, const MemberMessage& message) override {
    switch (message.kind) {
      case MemberMessage::Kind::Progress:
        display_.Progress(i, message.done, message.total);
        break;
      case MemberMessage::Kind::Log:
      case MemberMessage::Kind::Error:
        display_.Message(i, message.text);
        break;
      // These kinds put nothing on the display.
      case MemberMessage::Kind::Outcome:
      case MemberMessage::Kind::Started:
      case MemberMessage::Kind::Erased:
        break;
    }
  }

  // Kept until the member ends: its end may still say more (a report that is its own).
  void Outcome(std::size_t i, PortOutcome outcome) override {
    ports_[i].outcome = std::move(outcome);
    ports_[i].gotOutcome = true;
  }

  void Said(std::size_t i, const std::string& text) override { display_.Message(i, text); }

  // A member that ended: its outcome, or what is known of it when it said none.
  void Ended(std::size_t i, const MemberEnd& end) override {
    Port& port = ports_[i];
    // Without an outcome from the member, one is made from the way it ended. Its message is shown
    // here unless the member was stuck.
    if (!port.gotOutcome) {
      port.outcome = EndedWithoutResult(labels_[i], end);
      if (!end.stuck) display_.Message(i, port.outcome.message);
    }
    // Fills in the device the pool knows where the outcome names none, before Finish records it.
    if (port.outcome.device.empty()) port.outcome.device = pool_.DeviceOf(i);
    Finish(i, port.outcome);
  }

  // The member knows its port as given, or as "simulated"; here it is the one of the gang.
  void Finish(std::size_t i, PortOutcome& outcome) {
    outcome.port = labels_[i];
    recording_.Record(i, 0, outcome);
    display_.Finished(i, outcome);
  }

  const FlashImage& image_;
  const LineConsole& console_;
  const std::vector<std::string> labels_;
  GangDisplay display_;
  Recording recording_;
  std::vector<Port> ports_;
  MemberPool pool_;  // last: its readers are gone before what they tell of
};

}  // namespace

int RunGang(const Options& options, const FlashImage& image, const LineConsole& console) {
  return Gang(options, image, console).Run();
}

}  // namespace kup::flash
