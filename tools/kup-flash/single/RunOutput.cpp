#include "RunOutput.h"

namespace kup::flash {

ConsoleOutput::ConsoleOutput(std::FILE* log, std::FILE* messages, ProgressDisplay::Style style)
    : log_(log), messages_(messages), style_(style) {}

void ConsoleOutput::Log(const std::string& line) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (progress_) progress_->Break();
  std::fprintf(log_, "%s\n", line.c_str());
  std::fflush(log_);
}

void ConsoleOutput::Message(const std::string& text) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (progress_) progress_->Break();
  std::fprintf(messages_, "%s\n", text.c_str());
  std::fflush(messages_);
}

void ConsoleOutput::Progress(int done, int total) {
  const std::lock_guard<std::mutex> guard(lock_);
  // A run's display lives as long as the run; a new total is a new one.
  if (!progress_ || progress_->Total() != total) progress_.emplace(messages_, style_, total);
  progress_->Update(done);
}

void ConsoleOutput::EndProgress() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (progress_) progress_->Break();
  progress_.reset();
}

}  // namespace kup::flash
