// Our headers before <windows.h>: Comm.h's constants share names with its macros.
#include "platform/Comm.h"
#include "platform/FileLock.h"

#include <windows.h>

#include <thread>

namespace kup::platform {

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::optional<FileLock> FileLock::Take(const std::string& path, std::chrono::milliseconds wait, std::string& error) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = path + ": " + SystemComm().FormatMessageA(::GetLastError());
    return std::nullopt;
  }
  FileLock lock(reinterpret_cast<std::intptr_t>(file));
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = path + ": not a regular file";
    return std::nullopt;
  }
  // Polled rather than blocked on, so that a holder that never lets go costs a bounded wait.
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    OVERLAPPED at{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return lock;
    const DWORD code = ::GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      error = path + ": " + SystemComm().FormatMessageA(code);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= end) {
      error = path + ": locked by another program";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FileLock::~FileLock() {
  // Closing the handle lets go of the lock.
  if (handle_ != None) CloseHandle(AsHandle(handle_));
}

}  // namespace kup::platform
