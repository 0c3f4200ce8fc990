#include "ui/win32/ScriptView.h"

#include "ui/win32/PortTips.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/win32/KupMain.h"
#include "ui/win32/PngFile.h"
#include "ui/win32/Text.h"

namespace kup::ui::win32 {

namespace {

constexpr int MessageBoxTextId = 0xFFFF;  // the static that holds a message box's text
constexpr int GrabMargin = 8;

struct BoxSearch {
  HWND owner;
  HWND found;
};

// Returning FALSE ends the enumeration at the first match. The class name alone is not enough,
// since the form may be of the dialog class too; hence the tests for another window and for the
// owner.
BOOL CALLBACK FindBox(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<BoxSearch*>(lParam);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (window != search->owner && std::wstring_view(className) == L"#32770" &&
      GetWindow(window, GW_OWNER) == search->owner && IsWindowEnabled(window) && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One character more than the length, for the terminator that GetWindowTextW writes; the resize
  // then keeps only what was really copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

}  // namespace

ScriptView::ScriptView(TKUpForm& form, const std::string& script) : FForm(form), FScript(form, *this, script) {}

HWND ScriptView::OpenBox() const {
  BoxSearch search{FForm.Handle(), nullptr};
  // Only windows of the calling thread are searched, so this has to run on the thread that shows
  // the boxes.
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void ScriptView::Click(form::Button button) {
  // Posted, not sent: a click handler that opens a message box would otherwise hold up the script
  // until that box is closed.
  PostMessageW(FForm.Handle(), WM_COMMAND, MAKEWPARAM(TKUpForm::ButtonId(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(FForm.ButtonHandle(button)));
}

void ScriptView::RequestClose() { PostMessageW(FForm.Handle(), WM_CLOSE, 0, 0); }

bool ScriptView::BoxOpen() const { return OpenBox() != nullptr; }

std::string ScriptView::BoxText() const {
  HWND box = OpenBox();
  if (!box) return {};
  HWND text = GetDlgItem(box, MessageBoxTextId);
  return Narrowed(WindowText(box)) + ": " + (text ? Narrowed(WindowText(text)) : std::string());
}

void ScriptView::CloseBox() {
  if (HWND box = OpenBox()) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

std::optional<form::Button> ScriptView::Focused() const {
  HWND focus = GetFocus();
  for (form::Button button : form::Buttons) {
    // The null test keeps a missing focus from matching a button that has no handle.
    if (focus && focus == FForm.ButtonHandle(button)) return button;
  }
  return std::nullopt;
}

bool ScriptView::LooksDefault(form::Button button) const {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(FForm.ButtonHandle(button), GWL_STYLE));
  // The button kinds are values within BS_TYPEMASK, not single flags, so the masked style is
  // compared as a whole.
  return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

std::string ScriptView::PortTip(int item) const { return PortTips::Text(item); }

bool ScriptView::Grab(const std::string& file) {
  // The part of the screen that holds the dialog and any box of ours, with a small margin.
  RECT area{};
  GetWindowRect(FForm.Handle(), &area);
  if (HWND box = OpenBox()) {
    RECT boxArea{};
    GetWindowRect(box, &boxArea);
    UnionRect(&area, &area, &boxArea);
  }
  InflateRect(&area, GrabMargin, GrabMargin);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Clipped to the primary screen; a dialog wholly outside it leaves an empty area, and the grab
  // fails below.
  IntersectRect(&area, &area, &screen);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;

  HDC desktop = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(desktop);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(desktop, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (picture) {
    HGDIOBJ old = SelectObject(memory, picture);
    copied = BitBlt(memory, 0, 0, width, height, desktop, area.left, area.top, SRCCOPY) != FALSE;
    // GDI may batch its drawing; the flush makes sure the copy is done before the pixels are read
    // through the bare pointer.
    GdiFlush();
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
  }
  std::vector<std::uint8_t> rgb;
  if (copied) {
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
      // A pixel is 0x00RRGGBB: 0x00102030 gives the bytes 10, 20, 30 in hex. At 32 bits a row
      // needs no padding, so one index runs through the whole picture.
      rgb.push_back(static_cast<std::uint8_t>(pixels[i] >> 16));
      rgb.push_back(static_cast<std::uint8_t>(pixels[i] >> 8));
      rgb.push_back(static_cast<std::uint8_t>(pixels[i]));
    }
  }
  if (picture) DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, desktop);
  return copied && WritePng(file, width, height, rgb);
}

}  // namespace kup::ui::win32
