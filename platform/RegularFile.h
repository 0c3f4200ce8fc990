#pragma once
// A small file read whole, only when it is a regular file: a folder, a FIFO or a device put in
// its place is refused without waiting on it or opening it as a terminal.
#include <cstddef>
#include <string>

namespace kup::platform {

struct RegularFileRead {
  enum class Fault {
    None,        // text holds the file
    Missing,     // nothing there (or a folder on the way is missing)
    NotRegular,  // a folder, a FIFO, a device...; error says which
    TooLarge,    // larger than the limit
    Unreadable,  // the system refused; error holds its text
  };
  Fault fault = Fault::None;
  std::string text;
  std::string error;  // for any fault but Missing: why, in words fit to follow "FILE: "
};

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit);

}  // namespace kup::platform
