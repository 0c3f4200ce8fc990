// The dialog the dialog manager makes of the template, held to the form description: every
// control with its class, caption and styles, the Tab order and the arrow keys' groups as the
// dialog manager walks them, the default button, and, once placed, each control at its pixels.
#include "ui/win32/DialogTemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/win32/Layout.h"
#include "ui/win32/Text.h"

namespace {

namespace form = kup::ui::form;
using kup::ui::win32::ControlId;
using kup::ui::win32::Widened;

// TRUE on WM_INITDIALOG lets the dialog manager choose the first focus; FALSE leaves every other
// message to its default handling.
INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// Each test gets a modeless dialog of its own, built from the template and destroyed afterwards.
// No message loop runs: the tests ask the dialog manager's functions directly.
class BuiltDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    const kup::ui::win32::DialogTemplate description;
    dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), description.Get(), nullptr, Quiet, 0);
    ASSERT_NE(dialog, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there is no window to destroy.
    if (dialog) DestroyWindow(dialog);
  }

  HWND Item(const form::Control& control) const { return GetDlgItem(dialog, ControlId(control.name)); }

  // The buffer holds 255 characters and the terminator; a longer text comes back cut.
  static std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }

  HWND dialog = nullptr;
};

// Any kind without a case counts as a Button, so a new kind of another window class needs its own
// case here.
const wchar_t* ClassOf(form::ControlKind kind) {
  switch (kind) {
    case form::ControlKind::List:
      return L"ListBox";
    case form::ControlKind::Gauge:
    case form::ControlKind::Picture:
      return L"Static";
    default:
      return L"Button";
  }
}

TEST_F(BuiltDialog, EveryControlHasItsClassCaptionAndStylesInTheDescriptionsOrder) {
  EXPECT_EQ(TextOf(dialog), Widened(std::string(form::FormCaption)));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a test for
  // nonzero would pass with a border alone.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  // Walks the siblings in step with FormLayout. The dialog manager creates the children in
  // template order, so the two must meet at each control and the walk must end in null after the
  // last.
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const form::Control& control : form::FormLayout) {
    SCOPED_TRACE(std::string(control.name));
    HWND item = Item(control);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, child) << "not in the description's order";
    child = GetWindow(child, GW_HWNDNEXT);
    wchar_t windowClass[64] = {};
    GetClassNameW(item, windowClass, 64);
    EXPECT_EQ(lstrcmpiW(windowClass, ClassOf(control.kind)), 0) << windowClass;
    if (control.kind != form::ControlKind::Picture) {
      EXPECT_EQ(TextOf(item), Widened(std::string(control.caption)));
    }
    const auto bits = static_cast<DWORD>(GetWindowLongPtrW(item, GWL_STYLE));
    EXPECT_EQ((bits & WS_TABSTOP) != 0, (control.style & form::TabStop) != 0);
    EXPECT_EQ((bits & WS_GROUP) != 0, (control.style & form::StartsGroup) != 0);
    // Read from the style bit, because IsWindowVisible would also depend on whether the dialog
    // itself is shown.
    EXPECT_NE(bits & WS_VISIBLE, 0u);  // shown with the dialog
  }
  EXPECT_EQ(child, nullptr) << "a control the description lacks";
}

// What IsDialogMessage does with Tab and the arrow keys, and which button Enter presses.
TEST_F(BuiltDialog, TabVisitsTheTabStopsInOrderArrowsStayInTheirGroupStartIsTheDefault) {
  std::vector<HWND> stops;
  for (const form::Control& control : form::FormLayout) {
    if ((control.style & form::TabStop) != 0) stops.push_back(Item(control));
  }
  ASSERT_GE(stops.size(), 2u);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // The last stop wraps to the first: with three stops, i = 2 gives index 0. The same pair is
    // then checked backwards, as Shift+Tab goes.
    HWND next = stops[(i + 1) % stops.size()];
    EXPECT_EQ(GetNextDlgTabItem(dialog, stops[i], FALSE), next) << i;
    EXPECT_EQ(GetNextDlgTabItem(dialog, next, TRUE), stops[i]) << i;
  }
  const form::Control& first = *form::ControlNamed("RBCom1");
  const form::Control& second = *form::ControlNamed("RBCom2");
  // Two steps that lead back to the start show that the group holds just these two buttons.
  EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(first), FALSE), Item(second));
  EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(second), FALSE), Item(first));
  // The reply packs two values: DC_HASDEFID in the high word, the default button's id in the low
  // word.
  const auto defId = static_cast<DWORD>(SendMessageW(dialog, DM_GETDEFID, 0, 0));
  EXPECT_EQ(HIWORD(defId), DC_HASDEFID);
  EXPECT_EQ(LOWORD(defId), ControlId(form::ButtonControl(form::Button::Start).name));
}

TEST_F(BuiltDialog, PlacedEveryControlIsAtItsPixelsAndTheClientAreaHasItsSize) {
  kup::ui::win32::PlaceControls(dialog);
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, form::ClientWidth);
  EXPECT_EQ(client.bottom, form::ClientHeight);
  for (const form::Control& control : form::FormLayout) {
    SCOPED_TRACE(std::string(control.name));
    RECT at{};
    GetWindowRect(Item(control), &at);
    // GetWindowRect answers in screen coordinates; the RECT is converted to the dialog's client
    // area as two points, its top left and bottom right corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    EXPECT_EQ(at.left, control.left);
    EXPECT_EQ(at.top, control.top);
    EXPECT_EQ(at.right - at.left, control.width);
    EXPECT_EQ(at.bottom - at.top, control.height);
  }
}

}  // namespace
