// Our headers before <windows.h>: Comm.h's constants share names with its macros.
#include "platform/Comm.h"
#include "platform/RegularFile.h"

#include <windows.h>

namespace kup::platform {

namespace {

using Fault = RegularFileRead::Fault;

RegularFileRead Failed(Fault fault, std::string error) { return {fault, {}, std::move(error)}; }

// Missing carries no text, since the fault alone says it; any other code becomes Unreadable with
// the system's wording.
RegularFileRead FromError(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Failed(Fault::Missing, {});
  return Failed(Fault::Unreadable, SystemComm().FormatMessageA(code));
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  // A folder cannot be opened as a file here: asked first, so that it is named as one.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FromError(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failed(Fault::NotRegular, "a folder, not a regular file");
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FromError(::GetLastError());
  RegularFileRead read;
  LARGE_INTEGER size{};
  // Asked of the open handle, since a device's name can pass the attribute check above. Each
  // failure here sets a fault instead of returning, so that the one CloseHandle below is reached.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    read = Failed(Fault::NotRegular, "a device, not a regular file");
  } else if (!GetFileSizeEx(file, &size)) {
    read = FromError(::GetLastError());
  } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    read = Failed(Fault::TooLarge, "larger than " + std::to_string(limit) + " bytes");
  }
  char buffer[4096];
  // Not entered once a check above has set a fault. A fault set inside ends it too, and replaces
  // read whole, so a failed read never returns part of the text.
  while (read.fault == Fault::None) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      read = FromError(::GetLastError());
    } else if (got == 0) {
      break;
    } else if (read.text.size() + got > limit) {
      read = Failed(Fault::TooLarge, "larger than " + std::to_string(limit) + " bytes");
    } else {
      read.text.append(buffer, got);
    }
  }
  CloseHandle(file);
  return read;
}

}  // namespace kup::platform
