#include "StationDisplay.h"

#include <algorithm>
#include <ctime>

#include "EscapeControls.h"
#include "TextWidth.h"

namespace kup::flash {

namespace {

// "14:03:27", local time: what the clock on the station's wall says.
std::string TimeOfDay(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string Counts(int good, int failed) {
  return std::to_string(good) + " good, " + std::to_string(failed) + " failed";
}

}  // namespace

StationDisplay::StationDisplay(std::FILE* out, bool terminal, const std::vector<std::string>& ports)
    : StationDisplay(out, terminal, ports, terminal ? platform::StderrTerminalSize() : std::nullopt) {}

StationDisplay::StationDisplay(std::FILE* out, bool terminal, const std::vector<std::string>& ports,
                               std::optional<platform::TerminalSize> size)
    : out_(out), rows_(out, ports.size() + 1, size) {
  // Lines redrawn in place must all be on the screen; else every event is a line.
  terminal_ = terminal && rows_.Fit();
  std::size_t width = 0;
  for (const std::string& port : ports) width = std::max(width, TextWidth(EscapeControls(port)));
  for (const std::string& port : ports) {
    const std::string name = EscapeControls(port);
    Port entry;
    entry.label = name + ":" + std::string(width - TextWidth(name) + 1, ' ');
    ports_.push_back(entry);
  }
}

// Led by its time: a log of the shift says when each device came and went.
void StationDisplay::Event(const Port& port, const std::string& text) {
  std::fprintf(out_, "%s %s%s\n", TimeOfDay(std::chrono::system_clock::now()).c_str(), port.label.c_str(),
               text.c_str());
}

std::string StationDisplay::StateText(std::size_t index) const {
  const Port& port = ports_[index];
  std::string text;
  switch (port.state) {
    case State::Starting:
      text = "starting";
      break;
    case State::Waiting:
      text = "waiting for a device";
      break;
    case State::Updating:
      text = "updating " + std::to_string(port.percent) + " %";
      break;
    case State::Stopped:
      text = "stopped: " + port.stopped;
      break;
  }
  if (!port.last.empty()) text += " | last: " + port.last;
  return text + " | " + Counts(port.good, port.failed);
}

std::string StationDisplay::Total() const {
  int good = 0;
  int failed = 0;
  for (const Port& port : ports_) {
    good += port.good;
    failed += port.failed;
  }
  return "total: " + Counts(good, failed);
}

std::vector<std::string> StationDisplay::Rows() const {
  std::vector<std::string> rows;
  rows.reserve(ports_.size() + 1);
  for (std::size_t i = 0; i < ports_.size(); ++i) rows.push_back(ports_[i].label + StateText(i));
  rows.push_back(Total());
  return rows;
}

// Every line again, in place; the cursor ends below the total.
void StationDisplay::Redraw() { rows_.Draw(Rows()); }

void StationDisplay::Waiting(std::size_t index, int run, Clock::time_point now) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  if (port.state == State::Waiting && port.run == run) return;  // a wait started again: no news
  port.state = State::Waiting;
  port.run = run;
  port.waitingSince = now;
  port.lastSaidWaiting = now;
  if (terminal_) {
    Redraw();
  } else {
    Event(port, "run " + std::to_string(run) + ": waiting for a device");
  }
  std::fflush(out_);
}

void StationDisplay::Detected(std::size_t index) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  port.state = State::Updating;
  port.percent = 0;
  if (terminal_) {
    Redraw();
  } else {
    Event(port, "run " + std::to_string(port.run) + ": device detected, updating");
  }
  std::fflush(out_);
}

void StationDisplay::Progress(std::size_t index, int done, int total) {
  if (index >= ports_.size() || total <= 0) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  const int percent = std::clamp(done, 0, total) * 100 / total;
  if (percent == port.percent && port.state == State::Updating) return;
  port.state = State::Updating;
  port.percent = percent;
  // Every event a line: the percentages are no events.
  if (!terminal_) return;
  Redraw();
  std::fflush(out_);
}

void StationDisplay::Message(std::size_t index, const std::string& text) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  if (terminal_) {
    // Above the port lines, which are drawn again below it.
    rows_.Erase();
    Event(port, EscapeControls(text));
    Redraw();
  } else {
    Event(port, EscapeControls(text));
  }
  std::fflush(out_);
}

void StationDisplay::Finished(std::size_t index, const PortOutcome& outcome) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  const bool good = outcome.exitCode == Updated;
  (good ? port.good : port.failed) += 1;
  port.last = ResultOf(outcome) + " " +
              TimeOfDay(outcome.start + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                            std::chrono::duration<double>(outcome.seconds)));
  // Until the next device comes, the line says what failed.
  if (!good && !outcome.message.empty()) port.last += ": " + EscapeControls(outcome.message);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", outcome.seconds);
  if (terminal_) {
    Redraw();
  } else {
    std::string text = "run " + std::to_string(outcome.run) + ": " + ResultOf(outcome) + " (" + seconds + " s)";
    if (!good && !outcome.message.empty()) text += ": " + EscapeControls(outcome.message);
    Event(port, text + "; " + Counts(port.good, port.failed));
  }
  std::fflush(out_);
}

void StationDisplay::Stopped(std::size_t index, const std::string& why) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  port.state = State::Stopped;
  port.stopped = why;
  if (terminal_) {
    Redraw();
  } else {
    Event(port, "stopped: " + why);
  }
  std::fflush(out_);
}

void StationDisplay::Tick(Clock::time_point now) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (terminal_) return;
  for (Port& port : ports_) {
    if (port.state != State::Waiting || now - port.lastSaidWaiting < StillWaitingEvery) continue;
    port.lastSaidWaiting = now;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - port.waitingSince).count();
    Event(port,
          "run " + std::to_string(port.run) + ": still waiting for a device (" + std::to_string(minutes) + " min)");
    std::fflush(out_);
  }
}

}  // namespace kup::flash
