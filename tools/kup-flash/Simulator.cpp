#include "Simulator.h"

#include <fstream>
#include <random>
#include <vector>

#include "platform/System.h"
#include "update/FirmwareImage.h"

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

fs::path MakePrivateDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path dir = fs::temp_directory_path() / ("kup-flash-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(dir, error)) {
      fs::permissions(dir, fs::perms::owner_all, error);
      return dir;
    }
  }
  return {};
}

}  // namespace

Simulator::~Simulator() {
  if (started_) {
    child_.Terminate();
    child_.Wait();
  }
  if (!dir_.empty()) {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
}

bool Simulator::Start(std::string& error) {
  const std::string program = FindSimulator();
  if (program.empty()) {
    error = "kup-sim was not found beside kup-flash";
    return false;
  }
  dir_ = MakePrivateDir();
  if (dir_.empty()) {
    error = "cannot make a temporary folder for the simulator";
    return false;
  }
  // kup-sim compares the flash with the image that this program carries.
  const fs::path image = dir_ / "image.bin";
  const auto table = update::FirmwareImage();
  {
    std::ofstream out(image, std::ios::binary);
    out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    if (!out) {
      error = "cannot write " + image.string();
      return false;
    }
  }
  if (!child_.Start(program, {"--expect-image", image.string()}, error)) return false;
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
