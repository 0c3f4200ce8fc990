/*
 * Runs the program from installing the main-thread services to the exit code. The form lives in an
 * inner block, so it is destroyed before the previous services return, and a creation failure is
 * reported only after both.
 */
#include "ui/win32/Program.h"

#include <cstdlib>
#include <optional>

#include "platform/Comm.h"
#include "platform/MainThread.h"
#include "ui/win32/KupMain.h"
#include "ui/win32/ProgramTitle.h"
#include "ui/win32/Win32MainThread.h"

namespace kup::ui::win32 {

void ShowStopBox(const std::string& text, const std::string& title) {
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
}

std::string CreateFailureText(std::uint32_t code) {
  std::string text = "The dialog could not be created";
  if (code != 0) {
    // A code without system text, say 1407, ends the sentence with ": error 1407."; code 0 adds
    // nothing.
    const std::string reason = platform::SystemComm().FormatMessageA(code);
    text += ": " + (reason.empty() ? "error " + std::to_string(code) : reason);
  }
  return text + '.';
}

int RunProgram(HINSTANCE instance, StopBox stopBox) {
  Win32MainThread services(instance);
  platform::MainThreadServices* previous = platform::InstallMainThread(&services);
  // Optional, because a failed creation may come with code 0 and must still count as failure.
  std::optional<std::uint32_t> failure;
  {
    TKUpForm form(instance);
    services.Attach(&form);
    if (form.Create()) {
      if (const char* script = std::getenv("KUP_DRIVE"); script && *script) form.StartScript(script);
      services.Run();
    } else {
      failure = form.CreateFailure();
    }
    // Detached before the block ends, so the services hold no pointer to a destroyed form.
    services.Attach(nullptr);
  }
  platform::InstallMainThread(previous);
  // Said, never a silent end: nobody would learn why the program did not come up.
  if (failure) {
    stopBox(CreateFailureText(*failure), ProgramTitle());
    return 1;
  }
  // Exit and a close request alike end the program with 0.
  return 0;
}

}  // namespace kup::ui::win32
