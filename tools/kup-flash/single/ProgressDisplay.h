#pragma once
// Progress of the records sent, on standard error: a bar redrawn in place on a terminal,
// a plain line every 10 % otherwise.
#include <chrono>
#include <cstdio>
#include <string>

namespace kup::flash {

// The rate of a run's records, from the first one acknowledged on; none in its first half
// second, which says too little.
class ProgressRate {
 public:
  using Clock = std::chrono::steady_clock;
  // done records are acknowledged now: the first time they are more than none starts the clock.
  void Note(int done, Clock::time_point now = Clock::now());
  // Records a second; 0 where there is no rate yet.
  double PerSecond(int done, Clock::time_point now = Clock::now()) const;

 private:
  bool started_ = false;
  Clock::time_point start_{};
};

class ProgressDisplay {
 public:
  enum class Style { Bar, Lines, None };
  ProgressDisplay(std::FILE* out, Style style, int total);

  void Update(int done);
  // Ends a bar's line so that other output starts on a fresh one.
  void Break();

  // "[####......]  50/200  25 %  6.2 rec/s  0:24 left", fitted to width.
  static std::string BarText(int done, int total, double rate, int width);
  // "50 % (539/1079 records)" where done reaches a tenth of total past lastTenth, which then
  // holds it; empty otherwise. Progress where no bar is drawn.
  static std::string TenthReached(int done, int total, int& lastTenth);

  int Total() const { return total_; }

 private:
  std::FILE* out_;
  Style style_;
  int total_;
  int lastTenth_ = 0;
  int lastPercent_ = -1;
  bool onLine_ = false;
  ProgressRate rate_;
};

}  // namespace kup::flash
