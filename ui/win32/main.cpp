// The program's entry: all of it is RunProgram, which a test can run with a box of its own.
#include "platform/LastResort.h"
#include "ui/win32/Program.h"
#include "ui/win32/ProgramTitle.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // What nothing caught is said in a stop box, and the program ends with 1 rather than an abort.
  return kup::platform::RunToTheEnd(
      "kup", 1, [&] { return kup::ui::win32::RunProgram(instance, kup::ui::win32::ShowStopBox); },
      [](const char* what) { kup::ui::win32::ShowStopBox(what, kup::ui::win32::ProgramTitle()); });
}
