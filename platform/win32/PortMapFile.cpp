// Our headers before <windows.h>: Comm.h's constants share names with its macros.
#include "platform/win32/PortMapFile.h"

#include "platform/Comm.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kup::platform {

namespace {

// Far more than any map: a file larger than this is not one.
constexpr DWORD LargestMap = 1 << 20;
// How long an edit waits for another one to end.
constexpr auto LockWait = std::chrono::seconds(10);
constexpr auto LockRetry = std::chrono::milliseconds(20);

std::string SystemText(DWORD code) { return SystemComm().FormatMessageA(code); }

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (Valid()) CloseHandle(h_);
  }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

// The folder part of a full path: "C:\a\kup" of "C:\a\kup\ports.conf".
std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

bool WriteWhole(HANDLE h, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 16));
    if (!WriteFile(h, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

bool ReadPortMapFile(const std::string& file, std::string& text, std::uint32_t& code) {
  text.clear();
  const OwnedHandle in(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.Valid()) {
    code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  }
  // A port or a pipe under the map's name would be read from, or waited on, as a device.
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileType(in.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || info.nFileSizeHigh != 0 ||
      info.nFileSizeLow > LargestMap) {
    code = ERROR_INVALID_FUNCTION;
    return false;
  }
  text.resize(info.nFileSizeLow);
  DWORD got = 0;
  if (!ReadFile(in.Get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
    code = GetLastError();
    return false;
  }
  text.resize(got);
  return true;
}

bool EditPortMapFile(const std::string& file, const std::function<std::string(const std::string&)>& edit,
                     std::string& error) {
  const std::string folder = FolderOf(file);
  if (const int made = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
      made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
    error = folder + ": " + SystemText(static_cast<DWORD>(made));
    return false;
  }
  // Held, unshared, for the whole edit: a second edit waits, so that neither loses the other's
  // line. Gone when closed, also when the program is ended on the way.
  const std::string lockName = file + ".lock";
  const auto end = std::chrono::steady_clock::now() + LockWait;
  HANDLE lockHandle = INVALID_HANDLE_VALUE;
  for (;;) {
    lockHandle = CreateFileA(lockName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lockHandle != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    // Held by another edit, or on its way out (a file whose deletion is pending refuses access).
    if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) || std::chrono::steady_clock::now() > end) {
      error = lockName + ": " + SystemText(code);
      return false;
    }
    std::this_thread::sleep_for(LockRetry);
  }
  const OwnedHandle lock(lockHandle);

  std::string text;
  std::uint32_t code = 0;
  if (!ReadPortMapFile(file, text, code)) {
    error = file + ": " + SystemText(code);
    return false;
  }
  char temporary[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "kup", 0, temporary) == 0) {
    error = folder + ": " + SystemText(GetLastError());
    return false;
  }
  bool written = false;
  DWORD failure = 0;
  {
    const OwnedHandle out(
        CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    written = out.Valid() && WriteWhole(out.Get(), edit(text)) && FlushFileBuffers(out.Get());
    if (!written) failure = GetLastError();
  }
  if (written && !MoveFileExA(temporary, file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    failure = GetLastError();
  }
  if (!written) {
    DeleteFileA(temporary);
    error = file + ": " + SystemText(failure != 0 ? failure : ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

}  // namespace kup::platform
