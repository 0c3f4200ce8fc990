#pragma once
// Where each control of the dialog sits, in client pixels: the one description of the
// dialog's geometry. The Win32 view places its controls from this table; the Qt form
// description (ui/qt/KupMain.ui) and the Win32 resource (ui/win32/KupMain.rc) must carry
// the same figures, which a test holds them to.
#include <array>
#include <string_view>

namespace kup::ui::form {

struct ControlPlace {
  std::string_view name;  // as the form description names the control
  int left, top, width, height;
};

inline constexpr int ClientWidth = 475;
inline constexpr int ClientHeight = 130;

// Every control of the form, the port items too: inside the group's frame, 8 pixels in and
// below its caption, but counted from the dialog's corner like the rest.
inline constexpr std::array<ControlPlace, 11> FormLayout = {{
    {"Gauge", 136, 12, 249, 17},
    {"Image1", 0, 0, 35, 98},
    {"Image2", 8, 88, 140, 38},
    {"RGCom", 48, 8, 73, 73},
    {"RBCom1", 56, 28, 57, 17},
    {"RBCom2", 56, 54, 57, 17},
    {"BtnStart", 400, 16, 65, 25},
    {"BtnExit", 400, 56, 65, 25},
    {"BtnCancel", 400, 96, 65, 25},
    {"ListBox", 136, 36, 249, 45},
    {"CBMemClear", 176, 96, 209, 17},
}};

}  // namespace kup::ui::form
