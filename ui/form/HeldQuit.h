#pragma once
// The program ends only from its message loop: a quit asked for inside a handler (an update
// run, a message box, the processing of pending messages) is held until that handler has
// returned and control is back in the loop. Each view says where that is; this holds the
// request until then.
#include <optional>
#include <utility>

namespace kup::ui::form {

class HeldQuit {
 public:
  void Request(int exitCode) { FExitCode = exitCode; }

  // Called wherever control may have come back to the loop; backInLoop says whether it has.
  // The exit code to end the loop with, once; nothing while none is held or a handler runs.
  std::optional<int> Release(bool backInLoop) {
    if (!backInLoop) return std::nullopt;
    return std::exchange(FExitCode, std::nullopt);
  }

 private:
  std::optional<int> FExitCode;
};

}  // namespace kup::ui::form
