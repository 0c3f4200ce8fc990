// The dialog template built from the form description, read back field by field as the
// dialog manager reads it: every control of the description, in its order, with its id,
// class, styles, caption and the nearest dialog units of its pixels; the dialog's caption,
// style and font.
#include "ui/win32/DialogTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/win32/Layout.h"
#include "ui/win32/Text.h"

namespace {

using kup::ui::win32::DialogTemplate;
namespace form = kup::ui::form;

// Reads a template's fields in their order; past the end, everything reads as 0.
class Reader {
 public:
  Reader(const BYTE* bytes, std::size_t size) : FBytes(bytes), FSize(size) {}
  WORD Word() {
    const WORD low = Byte();
    return static_cast<WORD>(low | Byte() << 8);
  }
  DWORD Dword() {
    const DWORD low = Word();
    return low | static_cast<DWORD>(Word()) << 16;
  }
  short Short() { return static_cast<short>(Word()); }
  BYTE Byte() { return FAt < FSize ? FBytes[FAt++] : (FAt++, BYTE{0}); }
  // A string up to its zero, or an ordinal (0xFFFF, value) spelt "#value".
  std::wstring Text() {
    std::wstring text;
    WORD c = Word();
    if (c == 0xFFFF) return L"#" + std::to_wstring(Word());
    for (; c != 0 && FAt <= FSize; c = Word()) text += static_cast<wchar_t>(c);
    return text;
  }
  void AlignToDword() { FAt = (FAt + 3) & ~std::size_t{3}; }
  std::size_t At() const { return FAt; }

 private:
  const BYTE* FBytes;
  std::size_t FSize;
  std::size_t FAt = 0;
};

TEST(DialogTemplate, TheDialogHasTheDescriptionsCaptionSizeStyleAndFont) {
  const DialogTemplate built;
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(built.Get()) % sizeof(DWORD), 0u);
  Reader in(built.Bytes(), built.Size());
  EXPECT_EQ(in.Word(), 1);  // DLGTEMPLATEEX
  EXPECT_EQ(in.Word(), 0xFFFF);
  EXPECT_EQ(in.Dword(), 0u);  // help id
  EXPECT_EQ(in.Dword(), 0u);  // extended style
  // A fixed frame, a title bar without buttons, the font below.
  EXPECT_EQ(in.Dword(), static_cast<DWORD>(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION));
  EXPECT_EQ(in.Word(), form::FormLayout.size());
  EXPECT_EQ(in.Short(), 0);
  EXPECT_EQ(in.Short(), 0);
  // 475 x 130 pixels in MS Sans Serif 8's dialog units.
  EXPECT_EQ(in.Short(), 317);
  EXPECT_EQ(in.Short(), 80);
  EXPECT_EQ(in.Word(), 0);  // no menu
  EXPECT_EQ(in.Word(), 0);  // the dialog class
  EXPECT_EQ(in.Text(), kup::ui::win32::Widened(std::string(form::FormCaption)));
  EXPECT_EQ(in.Word(), 8);    // points
  EXPECT_EQ(in.Word(), 400);  // weight
  EXPECT_EQ(in.Byte(), 0);    // not italic
  EXPECT_EQ(in.Byte(), DEFAULT_CHARSET);
  EXPECT_EQ(in.Text(), L"MS Sans Serif");
}

// A control's window class and the styles that make it what the description says it is.
struct Expected {
  const char* name;
  std::wstring windowClass;
  DWORD style;
  DWORD exStyle;
};

TEST(DialogTemplate, EveryControlInTheDescriptionsOrderWithItsIdClassStylesCaptionAndPlace) {
  constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
  // The dialog manager's Tab order and groups, the default button and the kinds.
  const Expected expected[] = {
      {"RGCom", L"#128", Child | BS_GROUPBOX | WS_GROUP, 0},
      {"RBCom1", L"#128", Child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {"RBCom2", L"#128", Child | BS_AUTORADIOBUTTON, 0},
      {"BtnStart", L"#128", Child | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
      {"BtnExit", L"#128", Child | BS_PUSHBUTTON | WS_TABSTOP, 0},
      {"BtnCancel", L"#128", Child | BS_PUSHBUTTON | WS_TABSTOP, 0},
      {"ListBox", L"#131", Child | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {"CBMemClear", L"#128", Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {"Gauge", L"#130", Child | SS_OWNERDRAW | WS_GROUP, 0},
      {"Image1", L"#130", Child | SS_BITMAP | WS_CLIPSIBLINGS, 0},
      {"Image2", L"#130", Child | SS_BITMAP | WS_CLIPSIBLINGS, 0},
  };
  ASSERT_EQ(std::size(expected), form::FormLayout.size());
  const DialogTemplate built;
  Reader in(built.Bytes(), built.Size());
  in.Word(), in.Word(), in.Dword(), in.Dword(), in.Dword(), in.Word();
  for (int i = 0; i < 4; ++i) in.Short();
  in.Word(), in.Word(), in.Text(), in.Word(), in.Word(), in.Byte(), in.Byte(), in.Text();
  std::vector<int> ids;
  for (std::size_t i = 0; i < form::FormLayout.size(); ++i) {
    const form::Control& control = form::FormLayout[i];
    SCOPED_TRACE(std::string(control.name));
    EXPECT_EQ(control.name, expected[i].name);
    in.AlignToDword();
    EXPECT_EQ(in.Dword(), 0u);  // help id
    EXPECT_EQ(in.Dword(), expected[i].exStyle);
    EXPECT_EQ(in.Dword(), expected[i].style);
    // The nearest dialog units of the description's pixels.
    const short x = in.Short(), y = in.Short(), cx = in.Short(), cy = in.Short();
    EXPECT_LE(std::abs(x * 6 - control.left * 4), 2);
    EXPECT_LE(std::abs(y * 13 - control.top * 8), 6);
    EXPECT_LE(std::abs(cx * 6 - control.width * 4), 2);
    EXPECT_LE(std::abs(cy * 13 - control.height * 8), 6);
    const auto id = static_cast<int>(in.Dword());
    EXPECT_EQ(id, kup::ui::win32::ControlId(control.name));
    EXPECT_NE(id, 0);
    ids.push_back(id);
    EXPECT_EQ(in.Text(), expected[i].windowClass);
    EXPECT_EQ(in.Text(), kup::ui::win32::Widened(std::string(control.caption)));
    EXPECT_EQ(in.Word(), 0);  // no creation data
  }
  EXPECT_EQ(in.At(), built.Size());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two controls with one id";
}

// The German caption reaches the control as the letters it is, not as its UTF-8 bytes.
TEST(DialogTemplate, TheCaptionsAreUtf16OfTheDescriptionsUtf8) {
  EXPECT_EQ(kup::ui::win32::Widened(std::string(form::ControlNamed("CBMemClear")->caption)),
            L"  L\u00f6sche 4 interne Speicher");
}

TEST(DialogTemplate, EachPictureIsTheBitmapResourceOfItsName) {
  EXPECT_EQ(kup::ui::win32::PictureResource("logo-upper"), L"LOGO_UPPER");
  EXPECT_EQ(kup::ui::win32::PictureResource("logo-lower"), L"LOGO_LOWER");
}

}  // namespace
