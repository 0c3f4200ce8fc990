#include "platform/PortMapFile.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"

namespace kup::platform {

namespace {

// A port map is a few lines; anything near this is not one.
constexpr std::size_t MapLimit = 1 << 20;

}  // namespace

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
