/*
 * Loads a file into memory whole, or returns a fault with no bytes. The type and size are checked
 * before the file is opened, and the size again while reading, because the file can change in
 * between.
 */
#include "update/image/ImageFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/ErrnoText.h"

namespace kup::image {

namespace fs = std::filesystem;

FileRead ReadImageFile(const std::string& path) {
  FileRead read;
  // Drops whatever was read so far, so a caller never gets part of a file together with a fault.
  auto fail = [&read](FileFault fault, std::string systemText = {}) {
    read.bytes.clear();
    read.fault = fault;
    read.systemText = std::move(systemText);
    return read;
  };
  std::error_code code;
  const auto status = fs::status(path, code);
  if (code) return fail(FileFault::NoStatus, code.message());
  if (fs::is_directory(status)) return fail(FileFault::Directory);
  if (!fs::is_regular_file(status)) return fail(FileFault::NotRegular);
  // A sparse file of gigabytes says so before a byte of it is read.
  read.size = fs::file_size(path, code);
  if (code) return fail(FileFault::NoStatus, code.message());
  if (read.size > MaxFileSize) return fail(FileFault::TooLarge);

  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return fail(FileFault::Unread, platform::ErrnoText(errno));
  // Read to the end rather than to the size seen before: the file may be growing.
  std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
  int readError = 0;
  // A file of exactly MaxFileSize passes: one more read finds its end. The buffer exceeds the
  // limit by at most one chunk before the loop stops.
  while (read.bytes.size() <= MaxFileSize) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
    read.bytes.insert(read.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < chunk.size()) {
      // errno is saved here because fclose may overwrite it before the message is made.
      if (std::ferror(file) != 0) readError = errno;
      break;
    }
  }
  std::fclose(file);
  if (readError != 0) return fail(FileFault::Unread, platform::ErrnoText(readError));
  if (read.bytes.size() > MaxFileSize) {
    read.size = read.bytes.size();
    return fail(FileFault::Grew);
  }
  return read;
}

}  // namespace kup::image
