#pragma once
// A file replaced whole and durably: what a reader or a crash leaves is the old file or the
// new one, never part of either.
#include <string>
#include <string_view>

namespace kup::platform {

struct ReplaceResult {
  enum class Step {
    Done,
    Create,  // the new file could not be made beside the old one
    Write,   // it could not be written, flushed or renamed over the old one
  };
  Step step = Step::Done;
  std::string error;  // the system's text of the call that failed
  explicit operator bool() const { return step == Step::Done; }
};

// Writes bytes to a new file beside path, flushes it to the disk, renames it over path and
// then makes the rename itself durable (POSIX: the folder is flushed; Windows: the move is
// written through). A new file gets the permissions of any file the user makes; a replaced
// one keeps its own. On failure the new file is removed and path is as it was.
ReplaceResult ReplaceFileDurably(const std::string& path, std::string_view bytes);

}  // namespace kup::platform
