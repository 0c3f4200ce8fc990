/*
 * Turns a control name of the form layout into its dialog id by searching a compile-time table;
 * the match is exact, case included.
 */
#include "ui/win32/Layout.h"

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

}  // namespace kup::ui::win32
