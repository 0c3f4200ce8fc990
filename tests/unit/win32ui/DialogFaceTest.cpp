// The face the dialog's resource names, MS Sans Serif 8, is the face its text comes in: the
// system (or the Wine prefix, which kup-wine gives Wine's own fonts) has it, and no stand-in
// takes its place.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring FaceDrawnFor(const wchar_t* asked) {
  HDC screen = ::GetDC(nullptr);
  LOGFONTW wanted{};
  wanted.lfHeight = -::MulDiv(8, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
  wanted.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynW(wanted.lfFaceName, asked, LF_FACESIZE);
  HFONT font = ::CreateFontIndirectW(&wanted);
  HGDIOBJ old = ::SelectObject(screen, font);
  wchar_t drawn[LF_FACESIZE] = {};
  ::GetTextFaceW(screen, LF_FACESIZE, drawn);
  ::SelectObject(screen, old);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, screen);
  return drawn;
}

TEST(DialogFace, MsSansSerifComesInItsOwnFace) { EXPECT_EQ(FaceDrawnFor(L"MS Sans Serif"), L"MS Sans Serif"); }

// The title bars' buttons (a box's close button among them) are glyphs of Marlett.
TEST(DialogFace, TheTitleBarsGlyphsHaveTheirFace) { EXPECT_EQ(FaceDrawnFor(L"Marlett"), L"Marlett"); }

}  // namespace
