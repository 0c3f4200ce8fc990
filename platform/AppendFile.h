#pragma once
// A file that whole lines are appended to, opened once and kept: a path replaced or turned
// into a link later is not followed, and other processes may append to the same file at the
// same time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace kup::platform {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens path for appending, made if missing (0666 less the umask), never inherited by a
  // child. A FIFO that nobody reads fails at once ("nobody reads it"). False with the
  // system's text in error.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return handle_ != Closed; }

  // Appends line (its end included) in one write at the file's end as the system keeps it
  // (POSIX: O_APPEND; Windows: FILE_APPEND_DATA), so that lines from processes writing at
  // once never mix. A line goes in whole or not at all: a write that comes up short (a full
  // disk, the file-size limit) is cut back off a regular file. A reader that takes nothing
  // (a pipe, a terminal held by XOFF) is waited for at most readerBound, and a set cancel
  // ends that wait; another writer's lock is waited for, whatever the cancel. False with the system's text in error.
  bool Append(const std::string& line, std::chrono::milliseconds readerBound, std::string& error,
              const std::atomic<bool>* cancel = nullptr);

  // Closes it; false with the system's text when the close tells of a write that failed
  // (a network file system may tell only then).
  bool Close(std::string& error);

 private:
  static constexpr std::intptr_t Closed = -1;
  std::intptr_t handle_ = Closed;  // POSIX: the descriptor; Windows: the HANDLE
};

}  // namespace kup::platform
