#pragma once
// An image's file read whole, a table or Intel HEX text alike: kup-mkimage's input and
// kup-flash's --image. What is read, and what is refused before a byte of it is, is decided
// here once; each tool words the faults in its own way.
#include <cstdint>
#include <string>
#include <vector>

namespace kup::image {

// A HEX file of all 7 chips is about 1.3 MB, a table under 0.5 MB: far larger is no image.
inline constexpr std::uintmax_t MaxFileSize = 64u << 20;

enum class FileFault {
  None,
  NoStatus,  // the file's status or size could not be had: systemText says why
  Directory,
  NotRegular,  // a fifo or a device could feed us without end, or take what another reader needs
  TooLarge,    // by its size, before a byte of it was read
  Unread,      // the open or a read failed: systemText says why
  Grew,        // it grew beyond MaxFileSize while it was read
};

struct FileRead {
  std::vector<std::uint8_t> bytes;  // the whole file when there is no fault
  FileFault fault = FileFault::None;
  std::string systemText;
  std::uintmax_t size = 0;  // the size its status gave; for Grew, what was read
};

FileRead ReadImageFile(const std::string& path);

}  // namespace kup::image
