#include "SimulatedDevice.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/CancelSignals.h"
#include "platform/RunningProgram.h"

namespace kup::flash {

namespace fs = std::filesystem;

namespace {

std::string FindSimulator() {
  const fs::path here = platform::ExecutableDir();
  for (const fs::path& candidate : {here / "kup-sim", here / ".." / "kup-sim" / "kup-sim"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return {};
}

}  // namespace

SimulatedDevice::~SimulatedDevice() {
  if (started_) {
    child_.Terminate();
    child_.Wait();
  }
  if (relay_.joinable()) relay_.join();
}

bool SimulatedDevice::Start(std::span<const std::uint8_t> image, const std::vector<std::string>& args,
                            std::string& error) {
  // kup-sim compares the flash with the image the run sends. It reads it from memory, not
  // from a file of ours: killed at any moment, we leave nothing on disk. First, so that a
  // system that cannot share it (Windows: no kup-sim there) says so, not that none was found.
  std::string shared;
  if (!child_.ShareData(std::vector<std::uint8_t>(image.begin(), image.end()), shared, error)) return false;
  const std::string program = FindSimulator();
  if (program.empty()) {
    error = "kup-sim was not found beside kup-flash";
    return false;
  }
  // Its port comes first on its output; after it, what it says on its standard error.
  child_.ErrorsWithOutput();
  std::vector<std::string> all = {"--expect-image", shared};
  all.insert(all.end(), args.begin(), args.end());
  if (!child_.Start(program, all, error)) return false;
  started_ = true;
  std::string line;
  while (child_.ReadLine(line)) {
    // A path: anything else is kup-sim saying why it has none.
    if (!line.empty() && line.front() == '/') {
      port_ = line;
      break;
    }
    output_.Message(line);
  }
  if (port_.empty()) {
    error = "kup-sim did not say which port it opened";
    return false;
  }
  // Blocked in reads without a time-out: the cancel is the main thread's.
  const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
  relay_ = std::thread([this] { Relay(); });
  return true;
}

void SimulatedDevice::Relay() {
  std::string line;
  while (child_.ReadLine(line)) {
    const std::lock_guard<std::mutex> guard(lock_);
    if (silenced_) continue;
    if (holding_) {
      held_.push_back(line);
    } else {
      output_.Message(line);
    }
  }
}

void SimulatedDevice::Release() {
  const std::lock_guard<std::mutex> guard(lock_);
  holding_ = false;
  for (const std::string& line : held_) output_.Message(line);
  held_.clear();
}

void SimulatedDevice::Silence() {
  const std::lock_guard<std::mutex> guard(lock_);
  silenced_ = true;
  held_.clear();
}

bool SimulatedDevice::Verdict() {
  started_ = false;
  const int status = child_.Wait();
  // Its last words (the verdict) before ours.
  if (relay_.joinable()) relay_.join();
  return status == 0;
}

}  // namespace kup::flash
