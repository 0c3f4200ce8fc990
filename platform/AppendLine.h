#pragma once
// Appending a whole line to a file that other processes append to at the same time.
#include <string>

namespace kup::platform {

// Appends line (its end included) to the file at path, made if missing, in one write at the
// file's end as the system keeps it (POSIX: O_APPEND; Windows: FILE_APPEND_DATA), so that
// lines from processes writing at once never mix. False with the system's text in error when
// the file cannot be opened or the line was not written whole.
bool AppendLine(const std::string& path, const std::string& line, std::string& error);

}  // namespace kup::platform
