#pragma once
// TKUPFORM's dialog template (DLGTEMPLATEEX), built in memory from the form description
// (form::FormLayout), so that the dialog manager gives the dialog what a resource's dialog
// has: the default button, the Tab order, IsDialogMessage's keys, WM_INITDIALOG. The
// positions are the nearest dialog units of the description's pixels in MS Sans Serif 8 (6 x
// 13 base units); the view puts every control at its exact pixel rectangle when the dialog
// opens (PlaceControls).
#include "ui/win32/WindowsApi.h"

#include <vector>

#include "ui/form/Layout.h"

namespace kup::ui::win32 {

// The dialog's own style: a fixed frame with a title bar and nothing on it (no WS_SYSMENU: no
// system menu, no minimise, maximise or close button).
inline constexpr DWORD FormStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION;

// What the template gives a control of the description: its window class (an atom of the
// system's predefined ones) and styles.
struct ItemKind {
  WORD classAtom;  // 0x0080 Button, 0x0082 Static, 0x0083 ListBox
  DWORD style;
  DWORD exStyle;
};
ItemKind ItemKindOf(const form::Control& control);

// The nearest dialog units of a horizontal and a vertical distance in pixels.
short DialogUnitsX(int pixels);
short DialogUnitsY(int pixels);

class DialogTemplate {
 public:
  DialogTemplate();

  // For CreateDialogIndirectParamW, as long as this object lives.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FDwords.data()); }
  // Its bytes, for tests.
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(FDwords.data()); }
  std::size_t Size() const { return FSize; }

 private:
  std::vector<DWORD> FDwords;  // DWORD-aligned, as a template must be
  std::size_t FSize = 0;
};

}  // namespace kup::ui::win32
