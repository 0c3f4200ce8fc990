#pragma once
// The dialog's controls, described once: what each is, its name, its caption, where it sits
// in client pixels, the tab order and the styles that change how it behaves. Each view builds
// its dialog from this table: the Qt view its widgets, the Win32 view its dialog template.
#include <array>
#include <string_view>

#include "ProjectVersion.h"
#include "ui/form/FormCore.h"

namespace kup::ui::form {

enum class ControlKind {
  Group,       // a frame with a caption, around the items of a choice
  RadioItem,   // one item of a choice: choosing it clears the others of its group
  PushButton,  // a button that acts when pressed
  List,        // a list of lines, a vertical scroll bar when they do not fit
  CheckBox,    // a box the operator ticks or clears
  Gauge,       // TGauge, drawn by the view
  Picture,     // a bitmap from the program's resources
};

// Styles, as bits: those that change what the dialog does, not how it is drawn.
inline constexpr unsigned StartsGroup = 1U;  // begins a group: the arrow keys move within it
inline constexpr unsigned TabStop = 2U;      // Tab stops here; of a choice, the view moves it to the chosen item
inline constexpr unsigned Default = 4U;      // the default push button, the one Enter presses
inline constexpr unsigned Checked = 8U;      // chosen or ticked when the dialog opens

struct Control {
  ControlKind kind;
  std::string_view name;     // as the form names the control
  std::string_view caption;  // in UTF-8; empty for none
  // Counted from the dialog's corner, the items of a group too.
  int left, top, width, height;
  unsigned style = 0;
  std::string_view inside = {};   // the group whose frame holds it; empty: the dialog
  std::string_view picture = {};  // a picture's file in resources/, without ".bmp"
};

// The dialog.
inline constexpr std::string_view FormName = "TKUpForm";
inline constexpr std::string_view FormCaption = "KORVALD / BRANTEL Update Version " KUP_PROJECT_VERSION;
inline constexpr int ClientWidth = 475;
inline constexpr int ClientHeight = 130;
// MS Sans Serif 8, 11 pixels high on a screen of 96 dots per inch.
inline constexpr std::string_view FontFace = "MS Sans Serif";
inline constexpr int FontPoints = 8;
inline constexpr int FontPixels = 11;

// Every control in the tab order, which is also the order the views create them in: of two
// that overlap the later one is drawn over the earlier. The port group first, so that its
// chosen item has the focus when the dialog opens. The port items sit inside the group's
// frame, 8 pixels in and below its caption.
inline constexpr std::array<Control, 11> FormLayout = {{
    {ControlKind::Group, "RGCom", " Serial Port ", 48, 8, 73, 73, StartsGroup},
    {ControlKind::RadioItem, "RBCom1", "COM 1", 56, 28, 57, 17, StartsGroup | TabStop | Checked, "RGCom"},
    {ControlKind::RadioItem, "RBCom2", "COM 2", 56, 54, 57, 17, 0, "RGCom"},
    {ControlKind::PushButton, "BtnStart", "Start", 400, 16, 65, 25, StartsGroup | TabStop | Default},
    {ControlKind::PushButton, "BtnExit", "Exit", 400, 56, 65, 25, TabStop},
    {ControlKind::PushButton, "BtnCancel", "Abbruch", 400, 96, 65, 25, TabStop},
    {ControlKind::List, "ListBox", "", 136, 36, 249, 45, TabStop},
    {ControlKind::CheckBox, "CBMemClear", "  L\u00f6sche 4 interne Speicher", 176, 96, 209, 17, TabStop},
    {ControlKind::Gauge, "Gauge", "", 136, 12, 249, 17, StartsGroup},
    {ControlKind::Picture, "Image1", "", 0, 0, 35, 98, 0, {}, "logo-upper"},
    {ControlKind::Picture, "Image2", "", 8, 88, 140, 38, 0, {}, "logo-lower"},
}};

// The control of that name; nullptr for none.
constexpr const Control* ControlNamed(std::string_view name) {
  for (const Control& control : FormLayout) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

// The push button that stands for the core's button.
constexpr const Control& ButtonControl(Button button) {
  constexpr std::string_view Names[] = {"BtnStart", "BtnExit", "BtnCancel"};
  return *ControlNamed(Names[static_cast<int>(button)]);
}

}  // namespace kup::ui::form
