#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "platform/StandardStreams.h"

namespace kup::platform {

// A port is a handle, never one of the C runtime's descriptors 0 to 2: a missing standard
// handle cannot send our output to it.
bool EnsureStandardDescriptors() { return true; }

int DuplicateStream(int stream) { return _dup(stream); }

bool ReadInput(void* buffer, std::size_t size) {
  // Text mode would turn CR LF into LF and end at a Ctrl-Z: the input may carry an image.
  _setmode(0, _O_BINARY);
  auto* bytes = static_cast<char*>(buffer);
  for (std::size_t done = 0; done < size;) {
    const int n = _read(0, bytes + done, static_cast<unsigned>(std::min<std::size_t>(size - done, 1u << 20)));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

long ReadStream(int fd, char* buffer, std::size_t size) { return _read(fd, buffer, static_cast<unsigned>(size)); }

bool WriteStream(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const int n = _write(fd, data.data() + done, static_cast<unsigned>(data.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseStream(int fd) {
  if (fd >= 0) _close(fd);
}

}  // namespace kup::platform
