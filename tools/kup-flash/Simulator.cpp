#include "Simulator.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/System.h"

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

Simulator::~Simulator() {
  if (started_) {
    child_.Terminate();
    child_.Wait();
  }
}

bool Simulator::Start(std::span<const std::uint8_t> image, std::string& error) {
  const std::string program = FindSimulator();
  if (program.empty()) {
    error = "kup-sim was not found beside kup-flash";
    return false;
  }
  // kup-sim compares the flash with the image the run sends. It reads it from memory, not
  // from a file of ours: killed at any moment, we leave nothing on disk.
  std::string shared;
  if (!child_.ShareData(std::vector<std::uint8_t>(image.begin(), image.end()), shared, error)) return false;
  if (!child_.Start(program, {"--expect-image", shared}, error)) return false;
  started_ = true;
  if (!child_.ReadLine(port_) || port_.empty()) {
    error = "kup-sim did not say which port it opened";
    return false;
  }
  return true;
}

bool Simulator::Verdict() {
  started_ = false;
  return child_.Wait() == 0;
}

}  // namespace kup::flash
