#include "platform/PortMapFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/FileLock.h"
#include "platform/PortNames.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "platform/RunningProgram.h"

namespace kup::platform {

namespace {

// A port map is a few lines; anything near this is not one.
constexpr std::size_t MapLimit = 1 << 20;

// Serialises the saying of problems: the dialog and kup-flash resolve ports from their main
// thread only, but a test may ask from two.
std::mutex& SayLock() {
  static std::mutex lock;
  return lock;
}

// Whether a map's problems are said (a gang's member leaves them to its parent).
bool& SayProblems() {
  static bool say = true;
  return say;
}

}  // namespace

void SayPortMapProblems(bool say) {
  std::lock_guard<std::mutex> guard(SayLock());
  SayProblems() = say;
}

std::map<int, std::string> ReadPortMapFileSayingProblems(const std::string& file) {
  if (file.empty()) return {};
  PortMap map = ReadPortMapFile(file);
  std::lock_guard<std::mutex> guard(SayLock());
  static std::set<std::string> said;
  for (const std::string& problem : map.problems) {
    if (!SayProblems() || !said.insert(problem).second) continue;
    const std::string program = std::filesystem::path(ExecutablePath()).filename().string();
    std::fprintf(stderr, "%s: %s\n", program.empty() ? "kup" : program.c_str(), problem.c_str());
  }
  return std::move(map.devices);
}

PortMap ReadPortMapFile(const std::string& file) {
  const RegularFileRead read = ReadRegularFile(file, MapLimit);
  if (read.fault == RegularFileRead::Fault::None) return ReadPortMap(read.text, file);
  PortMap map;
  if (read.fault != RegularFileRead::Fault::Missing) map.problems.push_back(file + ": " + read.error + "; not read");
  return map;
}

MapResult EditPortMapFile(const std::string& file, int number, const std::string& device, std::string& error,
                          std::chrono::milliseconds lockWait) {
  if (const std::string fault = PortMapDeviceFault(device); !device.empty() && !fault.empty()) {
    error = device + ": " + fault;
    return MapResult::DeviceRefused;
  }
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::error_code made;
  if (!folder.empty()) std::filesystem::create_directories(folder, made);
  if (made) {
    error = folder.string() + ": " + made.message();
    return MapResult::NotWritten;
  }
  const std::optional<FileLock> lock = FileLock::Take(file + ".lock", lockWait, error);
  if (!lock) return MapResult::NotWritten;
  const RegularFileRead read = ReadRegularFile(file, MapLimit);
  if (read.fault != RegularFileRead::Fault::None && read.fault != RegularFileRead::Fault::Missing) {
    error = file + ": " + read.error;
    return MapResult::NotWritten;
  }
  if (const ReplaceResult replaced = ReplaceFileDurably(file, EditPortMap(read.text, number, device)); !replaced) {
    error = file + ": " + replaced.error;
    return MapResult::NotWritten;
  }
  return MapResult::Written;
}

}  // namespace kup::platform
