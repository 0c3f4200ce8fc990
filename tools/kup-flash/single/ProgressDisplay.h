#pragma once
// Progress of the records sent, on standard error: a bar redrawn in place on a terminal,
// a plain line every 10 % otherwise.
#include <chrono>
#include <cstdio>
#include <string>

namespace kup::flash {

class ProgressDisplay {
 public:
  enum class Style { Bar, Lines, None };
  ProgressDisplay(std::FILE* out, Style style, int total);

  void Update(int done);
  // Ends a bar's line so that other output starts on a fresh one.
  void Break();

  // "[####......]  50/200  25 %  6.2 rec/s  0:24 left", fitted to width.
  static std::string BarText(int done, int total, double rate, int width);

  int Total() const { return total_; }

 private:
  std::FILE* out_;
  Style style_;
  int total_;
  int lastTenth_ = 0;
  int lastPercent_ = -1;
  bool onLine_ = false;
  std::chrono::steady_clock::time_point start_{};
  bool started_ = false;
};

}  // namespace kup::flash
