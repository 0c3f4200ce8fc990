#include "GangDisplay.h"

#include <algorithm>

#include "EscapeControls.h"
#include "TextWidth.h"

namespace kup::flash {

namespace {

constexpr int LineWidth = 79;

}  // namespace

GangDisplay::GangDisplay(std::FILE* out, ProgressDisplay::Style style, const std::vector<std::string>& ports)
    : out_(out), style_(style) {
  std::vector<std::string> names;
  for (const std::string& port : ports) names.push_back(EscapeControls(port));
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, TextWidth(name));
  for (const std::string& name : names) {
    Port entry;
    entry.label = name + ":" + std::string(width - TextWidth(name) + 1, ' ');
    entry.labelWidth = static_cast<int>(width) + 2;
    ports_.push_back(entry);
  }
}

std::string GangDisplay::Bar(const Port& port) const {
  const double seconds =
      port.done > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - port.start).count() : 0;
  const double rate = seconds > 0.5 ? (port.done - 1) / seconds : 0.0;
  return port.label + ProgressDisplay::BarText(port.done, port.total, rate, LineWidth - port.labelWidth);
}

void GangDisplay::DrawBars() {
  for (const Port& port : ports_) std::fprintf(out_, "\r\x1b[K%s\n", Bar(port).c_str());
  drawn_ = true;
}

void GangDisplay::Progress(std::size_t index, int done, int total) {
  if (style_ == ProgressDisplay::Style::None || index >= ports_.size() || total <= 0) return;
  const std::lock_guard<std::mutex> guard(lock_);
  Port& port = ports_[index];
  if (port.done == 0 && done > 0) port.start = std::chrono::steady_clock::now();
  port.done = std::clamp(done, 0, total);
  port.total = total;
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
