#pragma once
// Appending a whole line to a file that other processes append to at the same time.
#include <atomic>
#include <string>

namespace kup::platform {

// Appends line (its end included) to the file at path, made if missing, in one write at the
// file's end as the system keeps it (POSIX: O_APPEND; Windows: FILE_APPEND_DATA), so that
// lines from processes writing at once never mix. A line goes in whole or not at all: a write
// that comes up short (a full disk) is cut back off a regular file. Never waits for good: a
// FIFO that nobody reads is a failure at once, a reader that takes nothing fails after a few
// seconds, and a set cancel ends the wait for a reader. False with the system's text in error
// when the file cannot be opened or the line was not written whole.
bool AppendLine(const std::string& path, const std::string& line, std::string& error,
                const std::atomic<bool>* cancel = nullptr);

}  // namespace kup::platform
