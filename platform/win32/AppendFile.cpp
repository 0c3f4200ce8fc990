// Our headers before <windows.h>: Comm.h's constants share names with its macros (CommTypes.h
// refuses the other order).
#include "platform/AppendFile.h"
#include "platform/Comm.h"

#include <windows.h>

namespace kup::platform {

namespace {

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

AppendFile::~AppendFile() {
  std::string ignored;
  (void)Close(ignored);
}

bool AppendFile::Open(const std::string& path, std::string& error) {
  std::string ignored;
  (void)Close(ignored);
  // FILE_APPEND_DATA alone: the system puts every write at the end, one write at a time. The
  // C runtime's _O_APPEND seeks, then writes, and two processes can meet in between. A named
  // pipe that nobody serves fails the open at once.
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = SystemComm().FormatMessageA(::GetLastError());
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

// A disk file takes a write whole or fails it: there is nothing to cut back.
bool AppendFile::Append(const std::string& line, std::chrono::milliseconds, std::string& error,
                        const std::atomic<bool>*) {
  if (!IsOpen()) {
    error = "not open";
    return false;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(HandleOf(handle_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  if (!ok) {
    error = SystemComm().FormatMessageA(::GetLastError());
    return false;
  }
  if (written != line.size()) {
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes written";
    return false;
  }
  return true;
}

bool AppendFile::Close(std::string& error) {
  if (!IsOpen()) return true;
  const HANDLE file = HandleOf(handle_);
  handle_ = Closed;
  if (CloseHandle(file)) return true;
  error = SystemComm().FormatMessageA(::GetLastError());
  return false;
}

}  // namespace kup::platform
