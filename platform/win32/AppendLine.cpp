// Our headers before <windows.h>: Comm.h's constants share names with its macros (CommTypes.h
// refuses the other order).
#include "platform/AppendLine.h"
#include "platform/Comm.h"

#include <windows.h>

namespace kup::platform {

// A disk file takes a write whole or fails it (nothing to cut back), and a named pipe that
// nobody serves fails the open at once.
bool AppendLine(const std::string& path, const std::string& line, std::string& error, const std::atomic<bool>*) {
  // FILE_APPEND_DATA alone: the system puts every write at the end, one write at a time. The
  // C runtime's _O_APPEND seeks, then writes, and two processes can meet in between.
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = SystemComm().FormatMessageA(::GetLastError());
    return false;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  const DWORD writeError = ::GetLastError();
  CloseHandle(file);
  if (!ok) {
    error = SystemComm().FormatMessageA(writeError);
    return false;
  }
  if (written != line.size()) {
    error = "only " + std::to_string(written) + " of " + std::to_string(line.size()) + " bytes written";
    return false;
  }
  return true;
}

}  // namespace kup::platform
