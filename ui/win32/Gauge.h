#pragma once
// TGauge drawn by hand: a white field, the blue bar growing from the left, a black single
// border and the centred percentage, as the form's gauge looks. Not a themed progress bar.
#include "ui/win32/WindowsApi.h"

#include "ui/form/GaugeModel.h"

namespace kup::ui::win32 {

class TGauge {
 public:
  // control is the owner-drawn static of the form description; gauge the figures it shows.
  void Attach(HWND control, const form::GaugeModel& gauge);

  // The core's figures changed what the gauge shows: drawn anew.
  void Redraw();

  // WM_DRAWITEM of the control.
  void Draw(const DRAWITEMSTRUCT& item, HFONT font);

  COLORREF ForeColor = RGB(0, 0, 255);
  COLORREF BackColor = RGB(255, 255, 255);

 private:
  HWND FHandle = nullptr;
  const form::GaugeModel* FGauge = nullptr;
};

}  // namespace kup::ui::win32
