// Our headers before <windows.h>: Comm.h's constants share names with its macros.
#include "platform/Comm.h"
#include "platform/ReplaceFile.h"

#include <windows.h>

#include <random>

namespace kup::platform {

namespace {

using Step = ReplaceResult::Step;

std::string SystemText(DWORD code) { return SystemComm().FormatMessageA(code); }

bool WriteWhole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD: a size of 4 GiB cast straight to it would become 0. Pieces of
    // at most 256 MiB stay in range.
    const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data(), chunk, &wrote, nullptr)) return false;
    if (wrote == 0) {
      // The call itself succeeded, so it left no error of its own for the caller's GetLastError to
      // find.
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(wrote);
  }
  return true;
}

}  // namespace

ReplaceResult ReplaceFileDurably(const std::string& path, std::string_view bytes) {
  // A name nothing has: CREATE_NEW makes it ours.
  std::random_device random;
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Only a name already taken is worth another try; any other error, such as a missing folder,
  // ends the loop at once.
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
    temporary = path + ".new" + std::to_string(random() % 1000000);
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return {Step::Create, SystemText(::GetLastError())};
  // Flushed before the move, so that path never names contents that have not reached the disk.
  bool done = WriteWhole(file, bytes) && FlushFileBuffers(file);
  // Taken before CloseHandle, which may change the last error.
  DWORD code = done ? 0 : ::GetLastError();
  CloseHandle(file);
  // Written through: the move is on the disk when the call returns.
  if (done && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    done = false;
    code = ::GetLastError();
  }
  if (!done) {
    // Whether the write or the move failed, the new file goes and path keeps its old contents.
    DeleteFileA(temporary.c_str());
    return {Step::Write, SystemText(code)};
  }
  return {};
}

}  // namespace kup::platform
