// The dialog goes to the middle of the screen whatever work area the system reports: a
// stand-in work area smaller than the screen (a task bar) must not move it.
#include "ui/win32/Centring.h"

#include <gtest/gtest.h>

namespace {

using kup::ui::win32::CentreOnScreen;

class WorkArea {
 public:
  WorkArea() { SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0); }
  ~WorkArea() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // False when the system did not take it.
  static bool Set(RECT area) {
    RECT now{};
    return SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0) && SystemParametersInfoW(SPI_GETWORKAREA, 0, &now, 0) &&
           EqualRect(&now, &area);
  }

 private:
  RECT saved_{};
};

TEST(CentreOnScreen, AWorkAreaSmallerThanTheScreenIsNotUsed) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  constexpr int Width = 481, Height = 157;  // the dialog's frame, near enough
  const struct {
    const char* what;
    RECT work;
  } cases[] = {
      {"the whole screen", {0, 0, screenWidth, screenHeight}},
      {"a task bar at the bottom", {0, 0, screenWidth, screenHeight - 40}},
      {"task bars at the top and the left", {120, 30, screenWidth, screenHeight}},
  };
  WorkArea restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WorkArea::Set(c.work));
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CAPTION, 7, 3, Width, Height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << GetLastError();
    CentreOnScreen(window);
    RECT placed{};
    GetWindowRect(window, &placed);
    DestroyWindow(window);
    EXPECT_EQ(placed.left, (screenWidth - Width) / 2);
    EXPECT_EQ(placed.top, (screenHeight - Height) / 2);
    EXPECT_EQ(placed.right - placed.left, Width);
    EXPECT_EQ(placed.bottom - placed.top, Height);
  }
}

}  // namespace
