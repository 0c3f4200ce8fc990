#pragma once
// The logos as the dialog shows them: loaded from their BITMAP resources into 32 bits a
// pixel, so that a replaced pixel takes the face colour exactly rather than the nearest
// colour of their 16-colour palette.
#include "ui/win32/WindowsApi.h"

#include <cstddef>
#include <cstdint>

namespace kup::ui::win32 {

// Pixels as a 32-bit DIB holds them: 0x00RRGGBB.
inline constexpr std::uint32_t Silver = 0x00C0C0C0;

// Every pixel that is exactly from becomes to; the others stay as they are.
void ReplaceColour(std::uint32_t* pixels, std::size_t count, std::uint32_t from, std::uint32_t to);

// The bitmap resource name as a 32-bit DIB section with its silver pixels in face (a
// COLORREF, as GetSysColor gives it). Null when the resource cannot be loaded.
HBITMAP LoadRecolouredLogo(HINSTANCE instance, const wchar_t* name, COLORREF face);

}  // namespace kup::ui::win32
