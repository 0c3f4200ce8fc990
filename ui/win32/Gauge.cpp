/*
 * Paints the owner-drawn gauge from the figures of a GaugeModel. Attach and Redraw draw nothing
 * themselves: they invalidate the control, and the WM_DRAWITEM that follows reaches Draw. Draw
 * asks the model for its rectangles at the control's present size, so no geometry is kept between
 * paints. The model is held by pointer and must live as long as the control may be painted.
 */
#include "ui/win32/Gauge.h"

#include <string>

namespace kup::ui::win32 {

namespace {

RECT RectOf(const form::GaugeBox& box) { return {box.left, box.top, box.left + box.width, box.top + box.height}; }

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void TextIn(HDC dc, const RECT& clip, const RECT& field, const std::wstring& text, COLORREF colour) {
  if (clip.right <= clip.left) return;
  // IntersectClipRect can only shrink the clip region. Without the restore, the second text pass
  // would be clipped to the first one's area as well.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  SetTextColor(dc, colour);
  // Centred in the whole field, not in the clip, so both passes put the letters in the same place.
  RECT box = field;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RestoreDC(dc, saved);
}

}  // namespace

void TGauge::Attach(HWND control, const form::GaugeModel& gauge) {
  FHandle = control;
  FGauge = &gauge;
  InvalidateRect(FHandle, nullptr, FALSE);
}

void TGauge::Redraw() {
  if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
}

void TGauge::Draw(const DRAWITEMSTRUCT& item, HFONT font) {
  if (!FGauge) return;
  const RECT frame = item.rcItem;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;

  // Drawn off screen and copied in one go: no flicker at every percent.
  HDC dc = CreateCompatibleDC(item.hDC);
  HBITMAP picture = CreateCompatibleBitmap(item.hDC, width, height);
  HGDIOBJ oldPicture = SelectObject(dc, picture);
  HGDIOBJ oldFont = SelectObject(dc, font);

  // The memory picture starts at 0, 0; only the final copy adds the control's offset.
  const RECT whole{0, 0, width, height};
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  FrameRect(dc, &whole, black);
  DeleteObject(black);

  const form::GaugeParts parts = FGauge->Parts(width, height);
  const RECT field = RectOf(parts.field);
  const RECT bar = RectOf(parts.bar);
  const RECT rest = RectOf(parts.rest);
  Fill(dc, rest, BackColor);
  Fill(dc, bar, ForeColor);

  // The text in the bar's colour over the field and in the field's colour over the bar, so
  // that it stays readable wherever the bar ends.
  const std::string text = FGauge->Text();
  const std::wstring wide(text.begin(), text.end());
  SetBkMode(dc, TRANSPARENT);
  TextIn(dc, rest, field, wide, ForeColor);
  TextIn(dc, bar, field, wide, BackColor);

  BitBlt(item.hDC, frame.left, frame.top, width, height, dc, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a DC, so the old objects go back first.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPicture);
  DeleteObject(picture);
  DeleteDC(dc);
}

}  // namespace kup::ui::win32
