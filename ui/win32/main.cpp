// The program: the main-thread services, the dialog, the message loop.
#include "ui/win32/WindowsApi.h"

#include <cstdlib>

#include "platform/MainThread.h"
#include "ui/win32/KupMain.h"
#include "ui/win32/Win32MainThread.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kup::ui::win32::Win32MainThread services(instance);
  kup::platform::MainThreadServices* previous = kup::platform::InstallMainThread(&services);
  {
    kup::ui::win32::TKUpForm form(instance);
    services.Attach(&form);
    if (form.Create()) {
      if (const char* script = std::getenv("KUP_DRIVE"); script && *script) form.StartScript(script);
      services.Run();
    }
    services.Attach(nullptr);
  }
  kup::platform::InstallMainThread(previous);
  // Exit and a close request alike end the program with 0.
  return 0;
}
