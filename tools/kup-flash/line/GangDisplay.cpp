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
    : out_(out), style_(style) {
  std::vector<std::string> names;
  names.reserve(ports.size());
  for (const std::string& port : ports) names.push_back(EscapeControls(port));
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, TextWidth(name));
  for (const std::string& name : names) {
    Port entry;
    entry.label = name + ":" + std::string(width - TextWidth(name) + 1, ' ');
    ports_.push_back(entry);
  }
  // The last column is left alone: a terminal that wraps there would put the cursor a line
  // lower than the moves count on.
  const int lineWidth = terminal ? std::min(LineWidth, terminal->columns - 1) : LineWidth;
  barWidth_ = lineWidth - static_cast<int>(width) - 2;
  // The bars and the line below them must all be on the screen: a cursor move up stops at
  // its top.
  if (style_ == ProgressDisplay::Style::Bar && terminal &&
      static_cast<long long>(ports_.size()) > static_cast<long long>(terminal->rows) - 1) {
    style_ = ProgressDisplay::Style::Lines;
  }
}

std::string GangDisplay::BarTextWithin(int done, int total, double rate, int width) {
  std::string text = ProgressDisplay::BarText(done, total, rate, width);
  if (static_cast<int>(text.size()) > width) text = ProgressDisplay::BarText(done, total, 0.0, width);
  if (static_cast<int>(text.size()) > width) text.clear();
  return text;
}

std::string GangDisplay::Bar(const Port& port) const {
  const double seconds =
      port.done > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - port.start).count() : 0;
  const double rate = seconds > 0.5 ? (port.done - 1) / seconds : 0.0;
  return port.label + BarTextWithin(port.done, port.total, rate, barWidth_);
}

void GangDisplay::DrawBars() {
  for (const Port& port : ports_) std::fprintf(out_, "\r\x1b[K%s\n", Bar(port).c_str());
  drawn_ = true;
}

void GangDisplay::FallBackToLines() {
  if (drawn_) std::fprintf(out_, "\x1b[%zuA\r\x1b[J", ports_.size());
  drawn_ = false;
  style_ = ProgressDisplay::Style::Lines;
}

void GangDisplay::Progress(std::size_t index, int done, int total) {
  if (style_ == ProgressDisplay::Style::None || index >= ports_.size() || total <= 0) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  if (port.done == 0 && done > 0) port.start = std::chrono::steady_clock::now();
  port.done = std::clamp(done, 0, total);
  port.total = total;
  // The bar at its end is the widest this total makes without a rate; one that wraps would
  // throw every later cursor move off.
  if (style_ == ProgressDisplay::Style::Bar && BarTextWithin(total, total, 0.0, barWidth_).empty()) {
    FallBackToLines();
  }
  if (style_ == ProgressDisplay::Style::Lines) {
    const int tenth = port.done * 10 / total;
    if (tenth <= port.lastTenth) return;
    port.lastTenth = tenth;
    std::fprintf(out_, "%s%d %% (%d/%d records)\n", port.label.c_str(), tenth * 10, port.done, total);
  } else if (!drawn_) {
    DrawBars();
  } else {
    // Up to the port's line, redraw it, and back to the line below the bars.
    const std::size_t up = ports_.size() - index;
    std::fprintf(out_, "\x1b[%zuA\r\x1b[K%s\x1b[%zuB\r", up, Bar(port).c_str(), up);
  }
  std::fflush(out_);
}

void GangDisplay::Message(std::size_t index, const std::string& text) {
  if (index >= ports_.size()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  if (drawn_) {
    // The message takes the bars' place; they are drawn again below it.
    std::fprintf(out_, "\x1b[%zuA\r\x1b[J", ports_.size());
  }
  std::fprintf(out_, "%s%s\n", ports_[index].label.c_str(), EscapeControls(text).c_str());
  if (drawn_) DrawBars();
  std::fflush(out_);
}

}  // namespace kup::flash
