#pragma once
// A process's standard streams taken over at the descriptor level, so that what anything in
// it (or a program it starts) writes there can be read back: how a member of a gang turns its
// output into messages to the gang's parent.
#include <cstddef>
#include <string>

namespace kup::platform {

// Puts a pipe on standard output or error (stream 1 or 2); its read end, -1 on failure.
int CaptureStandardStream(int stream);
// Puts the null device back on the stream: the capture's pipe ends once nobody else holds it.
void ReleaseStandardStream(int stream);
// A private copy of a stream's descriptor (0, 1, 2), unaffected by a capture; -1 on failure.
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
