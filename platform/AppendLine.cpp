#include "platform/AppendLine.h"

#include "platform/AppendFile.h"

namespace kup::platform {

namespace {

// How long a reader (a pipe, a terminal held by XOFF) may take nothing before the line is
// given up: the update's end must not wait on it for good.
constexpr std::chrono::milliseconds ReaderBound{10000};

}  // namespace

bool AppendLine(const std::string& path, const std::string& line, std::string& error, const std::atomic<bool>* cancel) {
  AppendFile file;
  if (!file.Open(path, error)) return false;
  const bool whole = file.Append(line, ReaderBound, error, cancel);
  std::string closeError;
  if (!file.Close(closeError) && whole) {
    error = closeError;
    return false;
  }
  return whole;
}

}  // namespace kup::platform
