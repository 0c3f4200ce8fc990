// The program's entry: all of it is RunProgram, which a test can run with a box of its own.
#include "ui/win32/Program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return kup::ui::win32::RunProgram(instance, kup::ui::win32::ShowStopBox);
}
