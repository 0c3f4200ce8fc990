#pragma once
// A view without a toolkit over FormCore: every hook it is shown is recorded as one line,
// and the timer ticks at every processing of messages, as the run's clock needs.
#include <functional>
#include <string>
#include <vector>

#include "ui/form/FormCore.h"

namespace kup::test {

class FakeView : public ui::form::FormCore {
 public:
  using ui::form::FormCore::Guarded;

  // Two processings a pass of the reply wait: one tick a pass, so every wait ends in time.
  void ProcessMessages() override {
    if (++processed % 2 == 0) Timer1Timer();
    FormCore::ProcessMessages();
  }

  std::vector<std::string> events;
  int port = 0;
  bool memClear = false;
  int processed = 0;
  // Called after the hook's line was recorded: a nested click, key or close request.
  std::function<void(const std::string& line)> onLogLine;
  std::function<void(const std::string& message)> onFailure;

  // What the view was last shown of the gauge, and how often.
  int shownProgress = -1;
  int shownMax = -1;
  int gaugeShown = 0;
  // Whether the application was told to end.
  bool quitRequested = false;

 protected:
  void ShowLogCleared() override { events.push_back("cleared"); }
  void ShowLogLine(const std::string& line, int topLine) override {
    events.push_back("line " + std::to_string(topLine) + ": " + line);
    if (onLogLine) onLogLine(line);
  }
  void ShowButtonEnabled(ui::form::Button button, bool enabled) override {
    static const char* const names[] = {"Start", "Exit", "Abbruch"};
    events.push_back(std::string(names[static_cast<int>(button)]) + (enabled ? " on" : " off"));
  }
  void ShowGauge(const ui::form::GaugeModel& gauge) override {
    shownProgress = gauge.Progress();
    shownMax = gauge.MaxValue();
    ++gaugeShown;
  }
  int SelectedPort() const override { return port; }
  bool MemClearChecked() const override { return memClear; }
  void Quit() override {
    events.push_back("quit");
    quitRequested = true;
  }
  void ShowFailure(const std::string& message) override {
    events.push_back(std::string("failure") + (Running() ? " (running)" : "") + ": " + message);
    if (onFailure) onFailure(message);
  }
  void RecolourLogos() override { events.push_back("logos"); }
};

}  // namespace kup::test
