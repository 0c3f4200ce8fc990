/*
 * Computes the corner that centres a window on the primary screen and moves it there, leaving
 * size, stacking order and activation alone.
 */
#include "ui/win32/Centring.h"

namespace kup::ui::win32 {

Origin CentredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  // A 301 wide window on a 1024 wide screen starts at 361.
  return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}

void CentreOnScreen(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const Origin origin = CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                      frame.right - frame.left, frame.bottom - frame.top);
  SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kup::ui::win32
