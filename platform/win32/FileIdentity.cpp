#include "platform/FileIdentity.h"

#include <windows.h>

#include <cctype>

namespace kup::platform {

namespace {

// "COM12", "com12", "\\.\COM12" all name port 12; the number without leading zeros.
std::string PortKey(std::string name) {
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  if (name.size() < 4 || name.size() > 6) return {};
  for (std::size_t i = 0; i < 3; ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  if (name.compare(0, 3, "COM") != 0 || name[3] == '0') return {};
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
  }
  return "port:" + name.substr(3);
}

}  // namespace

std::string FileIdentity(const std::string& path) {
  const std::string port = PortKey(path);
  if (!port.empty()) return port;
  // Neither read nor write access: the file is only asked who it is, and a port is not opened.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info = {};
  const BOOL ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!ok) return {};
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return "file:" + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

}  // namespace kup::platform
