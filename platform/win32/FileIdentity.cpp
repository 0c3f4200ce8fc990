#include "platform/FileIdentity.h"
#include "platform/PortNames.h"

#include <windows.h>

#include <optional>

namespace kup::platform {

namespace {

// "COM12", "com12", "\\.\COM12" all name port 12.
std::string PortKey(std::string name) {
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  const std::optional<int> number = ComPortNumberAnyCase(name);
  return number ? "port:" + std::to_string(*number) : std::string();
}

// A console or a pipe has no file index: nothing.
std::string HandleIdentity(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file, &info)) return {};
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return "file:" + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

}  // namespace

std::string FileIdentity(const std::string& path) {
  const std::string port = PortKey(path);
  if (!port.empty()) return port;
  // Neither read nor write access: the file is only asked who it is, and a port is not opened.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string identity = HandleIdentity(file);
  CloseHandle(file);
  return identity;
}

std::string StreamIdentity(int stream) {
  const HANDLE handle = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  return HandleIdentity(handle);
}

}  // namespace kup::platform
