#include "ProgressDisplay.h"

#include <algorithm>
#include <cmath>

namespace kup::flash {

void ProgressRate::Note(int done, Clock::time_point now) {
  if (started_ || done <= 0) return;
  started_ = true;
  start_ = now;
}

double ProgressRate::PerSecond(int done, Clock::time_point now) const {
  const double seconds = started_ ? std::chrono::duration<double>(now - start_).count() : 0;
  return seconds > 0.5 ? (done - 1) / seconds : 0.0;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, Style style, int total) : out_(out), style_(style), total_(total) {}

std::string ProgressDisplay::BarText(int done, int total, double rate, int width) {
  const int percent = total > 0 ? done * 100 / total : 0;
  char tail[96];
  if (rate > 0 && done < total) {
    const int left = static_cast<int>(std::lround((total - done) / rate));
    std::snprintf(tail, sizeof tail, "  %d/%d  %3d %%  %.1f rec/s  %d:%02d left", done, total, percent, rate, left / 60,
                  left % 60);
  } else {
    std::snprintf(tail, sizeof tail, "  %d/%d  %3d %%", done, total, percent);
  }
  const int barWidth = std::max(10, width - static_cast<int>(std::string(tail).size()) - 2);
  const int filled = total > 0 ? barWidth * done / total : 0;
  return "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" + tail;
}

std::string ProgressDisplay::TenthReached(int done, int total, int& lastTenth) {
  if (total <= 0) return {};
  const int tenth = done * 10 / total;
  if (tenth <= lastTenth) return {};
  lastTenth = tenth;
  return std::to_string(tenth * 10) + " % (" + std::to_string(done) + "/" + std::to_string(total) + " records)";
}

void ProgressDisplay::Update(int done) {
  if (total_ <= 0 || done <= 0) return;
  if (style_ == Style::None) return;
  const auto now = std::chrono::steady_clock::now();
  rate_.Note(done, now);
  if (style_ == Style::Lines) {
    const std::string line = TenthReached(done, total_, lastTenth_);
    if (!line.empty()) {
      std::fprintf(out_, "kup-flash: %s\n", line.c_str());
      std::fflush(out_);
    }
    return;
  }
  const int percent = done * 1000 / total_;  // redraw in tenths of a percent at most
  if (percent == lastPercent_ && done != total_) return;
  lastPercent_ = percent;
  const double rate = rate_.PerSecond(done, now);
  std::fprintf(out_, "\r%s", BarText(done, total_, rate, 72).c_str());
  std::fflush(out_);
  onLine_ = true;
}

void ProgressDisplay::Break() {
  if (!onLine_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  onLine_ = false;
}

}  // namespace kup::flash
