/*
 * Keeps one refusal text for the whole process, the latest replacing any earlier one, behind a
 * mutex shared by reader and writer.
 */
#include "platform/posix/ConsoleGuard.h"

#include <mutex>

namespace kup::platform::posix {

namespace {

std::mutex& TextLock() {
  static std::mutex lock;
  return lock;
}

std::string& LatestText() {
  static std::string text;
  return text;
}

}  // namespace

std::string ConsoleRefusalText() {
  std::lock_guard<std::mutex> guard(TextLock());
  // The return value is copied before guard unlocks, so a later store cannot change it.
  return LatestText();
}

void KeepConsoleRefusalText(std::string text) {
  std::lock_guard<std::mutex> guard(TextLock());
  LatestText() = std::move(text);
}

}  // namespace kup::platform::posix
