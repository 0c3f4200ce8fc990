/*
 * Shows the progress of several ports on one stream, as bars redrawn in place or as plain lines,
 * with messages in between. Progress, Message and Finished take the same lock, because reader
 * threads share the bars and the stream. Bar, Bars and FallBackToLines run with that lock already
 * held and must not take it again, as the mutex is not recursive. Bars may give way to lines, in
 * the constructor or later in Progress, and stay lines from then on.
 */
#include "GangDisplay.h"

#include <algorithm>

#include "EscapeControls.h"
#include "TextWidth.h"

namespace kup::flash {

namespace {

constexpr int LineWidth = 79;

}  // namespace

GangDisplay::GangDisplay(std::FILE* out, ProgressDisplay::Style style, const std::vector<std::string>& ports)
    : GangDisplay(out, style, ports,
                  style == ProgressDisplay::Style::Bar ? platform::StderrTerminalSize() : std::nullopt) {}

GangDisplay::GangDisplay(std::FILE* out, ProgressDisplay::Style style, const std::vector<std::string>& ports,
                         std::optional<platform::TerminalSize> terminal)
    : out_(out), style_(style), rows_(out, ports.size(), terminal) {
  std::vector<std::string> names;
  names.reserve(ports.size());
  for (const std::string& port : ports) names.push_back(EscapeControls(port));
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, TextWidth(name));
  for (const std::string& name : names) {
    Port entry;
    // Padding counts columns, not bytes. With COM2 and COM10 the width is 5, so COM2 gets two
    // spaces after its colon and COM10 one, and both labels take 7 columns.
    entry.label = name + ":" + std::string(width - TextWidth(name) + 1, ' ');
    ports_.push_back(entry);
  }
  const int lineWidth = std::min(LineWidth, static_cast<int>(rows_.Width()));
  // The 2 stands for the colon and the space after the longest name: 79 - 5 - 2 leaves 72 columns.
  // If this goes negative, BarTextWithin returns nothing and Progress falls back to lines.
  barWidth_ = lineWidth - static_cast<int>(width) - 2;
  if (style_ == ProgressDisplay::Style::Bar && !rows_.Fit()) style_ = ProgressDisplay::Style::Lines;
}

std::string GangDisplay::BarTextWithin(int done, int total, double rate, int width) {
  std::string text = ProgressDisplay::BarText(done, total, rate, width);
  if (static_cast<int>(text.size()) > width) text = ProgressDisplay::BarText(done, total, 0.0, width);
  if (static_cast<int>(text.size()) > width) text.clear();
  return text;
}

std::string GangDisplay::Bar(const Port& port) const {
  if (!port.result.empty()) return port.label + port.result;
  return port.label + BarTextWithin(port.done, port.total, port.rate.PerSecond(port.done), barWidth_);
}

std::vector<std::string> GangDisplay::Bars() const {
  std::vector<std::string> bars;
  bars.reserve(ports_.size());
  for (const Port& port : ports_) bars.push_back(Bar(port));
  return bars;
}

void GangDisplay::FallBackToLines() {
  // The bars go first, while their rows are still known, so that the plain lines do not land among
  // them.
  rows_.Erase();
  style_ = ProgressDisplay::Style::Lines;
}

void GangDisplay::Progress(std::size_t index, int done, int total) {
  if (style_ == ProgressDisplay::Style::None || index >= ports_.size() || total <= 0) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  // Progress that arrives after the result is dropped, or it would change a finished port.
  if (!port.result.empty()) return;
  // clamp needs its upper bound not below its lower one, which the check for a total above 0
  // ensures.
  port.done = std::clamp(done, 0, total);
  port.total = total;
  port.rate.Note(port.done);
  // The bar at its end is the widest this total makes without a rate; one that wraps would
  // throw every later cursor move off.
  if (style_ == ProgressDisplay::Style::Bar && BarTextWithin(total, total, 0.0, barWidth_).empty()) {
    FallBackToLines();
  }
  if (style_ == ProgressDisplay::Style::Lines) {
    const std::string line = ProgressDisplay::TenthReached(port.done, total, port.lastTenth);
    if (line.empty()) return;
    std::fprintf(out_, "%s%s\n", port.label.c_str(), line.c_str());
  } else if (!rows_.Drawn()) {
    // The first progress of one port draws the bars of all ports; later calls redraw just their
    // own row.
    rows_.Draw(Bars());
  } else {
    rows_.Redraw(index, Bar(port));
  }
  std::fflush(out_);
}

// Unlike Progress and Finished, this also prints in the None style, so a quiet gang still shows
// its messages.
void GangDisplay::Message(std::size_t index, const std::string& text) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  // The message takes the bars' place; they are drawn again below it.
  const bool drawn = rows_.Drawn();
  rows_.Erase();
  std::fprintf(out_, "%s%s\n", ports_[index].label.c_str(), EscapeControls(text).c_str());
  if (drawn) rows_.Draw(Bars());
  std::fflush(out_);
}

void GangDisplay::Finished(std::size_t index, const PortOutcome& outcome) {
  if (style_ == ProgressDisplay::Style::None || index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  // Reads as 120/256 records, or 120 records where no progress ever gave a total.
  port.result = ResultOf(outcome) + "  " + std::to_string(outcome.recordsAcknowledged) +
                (port.total > 0 ? "/" + std::to_string(port.total) : std::string()) + " records";
  if (outcome.exitCode != Updated && !outcome.message.empty()) port.result += ": " + EscapeControls(outcome.message);
  // In the Lines style nothing is printed here, but the stored result still makes Progress ignore
  // the port.
  if (style_ != ProgressDisplay::Style::Bar || !rows_.Drawn()) return;
  rows_.Redraw(index, Bar(port));
  std::fflush(out_);
}

}  // namespace kup::flash
