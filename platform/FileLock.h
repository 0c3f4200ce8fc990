#pragma once
// An exclusive lock between processes, held on a lock file for as long as the object lives,
// so that a read, its edit and the file's replacement are one step for every other holder.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kup::platform {

class FileLock {
 public:
  // Takes the lock on the file at path (made where missing, and left there: removing it would
  // let two holders lock two files), waiting at most wait for the holder before. POSIX: flock;
  // Windows: LockFileEx. Nothing, with why in error, when the file cannot be made or opened,
  // is not a regular file, or stays locked.
  static std::optional<FileLock> Take(const std::string& path, std::chrono::milliseconds wait, std::string& error);

  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = None; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  static constexpr std::intptr_t None = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // POSIX: the descriptor; Windows: the HANDLE
};

}  // namespace kup::platform
