#include "ui/win32/DialogTemplate.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ui/win32/Layout.h"
#include "ui/win32/Text.h"

namespace kup::ui::win32 {

namespace {

constexpr WORD ButtonAtom = 0x0080;
constexpr WORD StaticAtom = 0x0082;
constexpr WORD ListBoxAtom = 0x0083;

// MS Sans Serif 8's base units, the dialog units' measure.
constexpr double BaseUnitX = 6.0;
constexpr double BaseUnitY = 13.0;

// The template's fields, little-endian as Windows lays them out, each item on a DWORD.
class Writer {
 public:
  void Word(WORD value) {
    Byte(static_cast<BYTE>(value & 0xFF));
    Byte(static_cast<BYTE>(value >> 8));
  }
  void Dword(DWORD value) {
    Word(static_cast<WORD>(value & 0xFFFF));
    Word(static_cast<WORD>(value >> 16));
  }
  void Short(short value) { Word(static_cast<WORD>(value)); }
  void Byte(BYTE value) { FBytes.push_back(value); }
  // A string in UTF-16 with its terminating zero.
  void Text(std::string_view utf8) {
    for (wchar_t c : Widened(std::string(utf8))) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignToDword() {
    while (FBytes.size() % sizeof(DWORD) != 0) Byte(0);
  }
  const std::vector<BYTE>& Bytes() const { return FBytes; }

 private:
  std::vector<BYTE> FBytes;
};

}  // namespace

short DialogUnitsX(int pixels) { return static_cast<short>(std::lround(pixels * 4.0 / BaseUnitX)); }
short DialogUnitsY(int pixels) { return static_cast<short>(std::lround(pixels * 8.0 / BaseUnitY)); }

ItemKind ItemKindOf(const form::Control& control) {
  ItemKind kind{ButtonAtom, WS_CHILD | WS_VISIBLE, 0};
  switch (control.kind) {
    case form::ControlKind::Group:
      kind.style |= BS_GROUPBOX;
      break;
    case form::ControlKind::RadioItem:
      kind.style |= BS_AUTORADIOBUTTON;
      break;
    case form::ControlKind::PushButton:
      kind.style |= (control.style & form::Default) != 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      break;
    case form::ControlKind::CheckBox:
      kind.style |= BS_AUTOCHECKBOX;
      break;
    case form::ControlKind::List:
      // Exactly the height the description gives it, not whole lines.
      kind = {ListBoxAtom, kind.style | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, WS_EX_CLIENTEDGE};
      break;
    case form::ControlKind::Gauge:
      kind = {StaticAtom, kind.style | SS_OWNERDRAW, 0};
      break;
    case form::ControlKind::Picture:
      // The two logos overlap: each paints only its own part.
      kind = {StaticAtom, kind.style | SS_BITMAP | WS_CLIPSIBLINGS, 0};
      break;
  }
  if ((control.style & form::StartsGroup) != 0) kind.style |= WS_GROUP;
  if ((control.style & form::TabStop) != 0) kind.style |= WS_TABSTOP;
  return kind;
}

DialogTemplate::DialogTemplate() {
  Writer out;
  out.Word(1);       // dlgVer
  out.Word(0xFFFF);  // signature: DLGTEMPLATEEX
  out.Dword(0);      // helpID
  out.Dword(0);      // exStyle
  out.Dword(FormStyle);
  out.Word(static_cast<WORD>(form::FormLayout.size()));
  out.Short(0);
  out.Short(0);
  out.Short(DialogUnitsX(form::ClientWidth));
  out.Short(DialogUnitsY(form::ClientHeight));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog manager's own class
  out.Text(form::FormCaption);
  out.Word(static_cast<WORD>(form::FontPoints));
  out.Word(FW_NORMAL);
  out.Byte(FALSE);  // italic
  out.Byte(DEFAULT_CHARSET);
  out.Text(form::FontFace);
  for (const form::Control& control : form::FormLayout) {
    const ItemKind kind = ItemKindOf(control);
    out.AlignToDword();
    out.Dword(0);  // helpID
    out.Dword(kind.exStyle);
    out.Dword(kind.style);
    out.Short(DialogUnitsX(control.left));
    out.Short(DialogUnitsY(control.top));
    out.Short(DialogUnitsX(control.width));
    out.Short(DialogUnitsY(control.height));
    out.Dword(static_cast<DWORD>(ControlId(control.name)));
    out.Word(0xFFFF);
    out.Word(kind.classAtom);
    out.Text(control.caption);
    out.Word(0);  // no creation data
  }
  const std::vector<BYTE>& bytes = out.Bytes();
  FSize = bytes.size();
  FDwords.resize((FSize + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(FDwords.data(), bytes.data(), FSize);
}

}  // namespace kup::ui::win32
