#include "ui/win32/Layout.h"

#include "ui/win32/KupMainIds.h"

namespace kup::ui::win32 {

const std::array<ControlRect, 11>& FormLayout() {
  static constexpr std::array<ControlRect, 11> layout = {{
      {IDC_GAUGE, 136, 12, 249, 17},
      {IDC_IMAGE1, 0, 0, 35, 98},
      {IDC_IMAGE2, 8, 88, 140, 38},
      {IDC_RGCOM, 48, 8, 73, 73},
      // The group's items where the group puts them: 8 pixels in, below its caption.
      {IDC_RBCOM1, 56, 28, 57, 17},
      {IDC_RBCOM2, 56, 54, 57, 17},
      {IDC_BTNSTART, 400, 16, 65, 25},
      {IDC_BTNEXIT, 400, 56, 65, 25},
      {IDC_BTNCANCEL, 400, 96, 65, 25},
      {IDC_LISTBOX, 136, 36, 249, 45},
      {IDC_CBMEMCLEAR, 176, 96, 209, 17},
  }};
  return layout;
}

}  // namespace kup::ui::win32
