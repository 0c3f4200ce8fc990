#include "ui/win32/Layout.h"

#include "ui/form/Layout.h"
#include "ui/win32/KupMainIds.h"

namespace kup::ui::win32 {

int ControlId(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    int id;
  } ids[] = {
      {"Gauge", IDC_GAUGE},         {"Image1", IDC_IMAGE1},   {"Image2", IDC_IMAGE2},         {"RGCom", IDC_RGCOM},
      {"RBCom1", IDC_RBCOM1},       {"RBCom2", IDC_RBCOM2},   {"BtnStart", IDC_BTNSTART},     {"BtnExit", IDC_BTNEXIT},
      {"BtnCancel", IDC_BTNCANCEL}, {"ListBox", IDC_LISTBOX}, {"CBMemClear", IDC_CBMEMCLEAR},
  };
  for (const auto& each : ids) {
    if (each.name == name) return each.id;
  }
  // The ids in the table start at 100, so 0 stays free.
  return 0;
}

void PlaceControls(HWND dialog) {
  for (const form::Control& control : form::FormLayout) {
    SetWindowPos(GetDlgItem(dialog, ControlId(control.name)), nullptr, control.left, control.top, control.width,
                 control.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Of the two overlapping pictures the lower logo is painted over the upper one.
  SetWindowPos(GetDlgItem(dialog, IDC_IMAGE1), GetDlgItem(dialog, IDC_IMAGE2), 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  RECT frame{0, 0, form::ClientWidth, form::ClientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring PictureResource(std::string_view picture) {
  std::wstring name;
  for (char c : picture) {
    name += c == '-' ? L'_' : static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return name;
}

bool HasPictures(HINSTANCE instance) {
  for (const form::Control& control : form::FormLayout) {
    if (control.kind != form::ControlKind::Picture) continue;
    if (!FindResourceW(instance, PictureResource(control.picture).c_str(), MAKEINTRESOURCEW(2)))
      return false;  // RT_BITMAP
  }
  return true;
}

}  // namespace kup::ui::win32
