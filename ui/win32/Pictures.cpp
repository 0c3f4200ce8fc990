/*
 * Makes a 32-bit copy of a logo resource and recolours its silver pixels in place, through the
 * memory of the DIB section. The stored bitmap is released on success and failure alike; the
 * returned one belongs to the caller.
 */
#include "ui/win32/Pictures.h"

namespace kup::ui::win32 {

void ReplaceColour(std::uint32_t* pixels, std::size_t count, std::uint32_t from, std::uint32_t to) {
  for (std::size_t i = 0; i < count; ++i) {
    // The top byte carries no colour and is masked off, so from must have it zero to match.
    if ((pixels[i] & 0x00FFFFFF) == from) pixels[i] = to;
  }
}

HBITMAP LoadRecolouredLogo(HINSTANCE instance, const wchar_t* name, COLORREF face) {
  auto* stored = static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!stored) return nullptr;
  BITMAP size{};
  GetObjectW(stored, sizeof size, &size);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.bmWidth;
  info.bmiHeader.biHeight = -size.bmHeight;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // GetDIBits returns the rows copied; fewer than all counts as failure.
  const bool copied = picture && GetDIBits(screen, stored, 0, static_cast<UINT>(size.bmHeight), bits, &info,
                                           DIB_RGB_COLORS) == size.bmHeight;
  ReleaseDC(nullptr, screen);
  DeleteObject(stored);
  if (!copied) {
    if (picture) DeleteObject(picture);
    return nullptr;
  }
  // A COLORREF has red in the low byte, a DIB pixel blue: 0x00F2F1F0 becomes 0x00F0F1F2.
  const std::uint32_t faceColour = static_cast<std::uint32_t>(GetRValue(face)) << 16 |
                                   static_cast<std::uint32_t>(GetGValue(face)) << 8 | GetBValue(face);
  ReplaceColour(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(size.bmWidth) * size.bmHeight, Silver,
                faceColour);
  GdiFlush();
  return picture;
}

}  // namespace kup::ui::win32
