#pragma once
// A process's standard streams at the descriptor level: that they are open at all, and byte
// for byte how a member of a gang takes its image from the gang's parent and sends it the
// protocol's lines.
#include <cstddef>
#include <string>

namespace kup::platform {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed: a port
// or file opened later would otherwise take one of their numbers and receive the program's
// output. Call first thing in main(). False when they cannot be provided.
bool EnsureStandardDescriptors();

// A private copy of a stream's descriptor (0, 1, 2), for this process alone; -1 on failure.
int DuplicateStream(int stream);
// Exactly size bytes of standard input, byte for byte (no text-mode translation); false when
// it ends or fails first.
bool ReadInput(void* buffer, std::size_t size);
// Up to size bytes; 0 at the end, negative on failure.
long ReadStream(int fd, char* buffer, std::size_t size);
// All of data, or false.
bool WriteStream(int fd, const std::string& data);
void CloseStream(int fd);

}  // namespace kup::platform
