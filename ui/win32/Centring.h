#pragma once
// Where the dialog goes when it opens: centred on the screen, as the form's position says.
// The whole screen, not the work area that a task bar leaves: centred on that, the dialog
// would sit half a task bar higher than the form puts it.
#include "ui/win32/WindowsApi.h"

namespace kup::ui::win32 {

struct Origin {
  int x, y;
  bool operator==(const Origin&) const = default;
};

// The top-left corner that centres a window of the given size on a screen of the given size.
// Halves round toward zero; a window larger than the screen overhangs both sides alike.
Origin CentredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

// Moves window, at its present size, to the middle of the primary screen.
void CentreOnScreen(HWND window);

}  // namespace kup::ui::win32
