#include "ui/win32/KupMain.h"

#include <stdexcept>

#include "ui/form/Layout.h"
#include "ui/win32/Centring.h"
#include "ui/win32/DialogTemplate.h"
#include "ui/win32/KupMainIds.h"
#include "ui/win32/Layout.h"
#include "ui/win32/Pictures.h"
#include "ui/win32/ProgramTitle.h"
#include "ui/win32/ScriptView.h"
#include "ui/win32/Text.h"

namespace kup::ui::win32 {

namespace {

constexpr UINT_PTR Timer1 = 1;
constexpr UINT_PTR ScriptTimer = 2;
constexpr auto Timer1Interval = static_cast<UINT>(update::TickPeriod.count());
constexpr auto ScriptInterval = static_cast<UINT>(form::ScriptStepPeriod.count());

// "COM 1" and "COM 2", in the order of the core's SelectedPort.
constexpr int PortItemIds[] = {IDC_RBCOM1, IDC_RBCOM2};

bool ModifierHeld() { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0; }

}  // namespace

TKUpForm::TKUpForm(HINSTANCE instance) : FInstance(instance), FTitle(ProgramTitle()) {}

TKUpForm::~TKUpForm() {
  FScript.reset();
  if (FHandle) {
    SetWindowLongPtrW(FHandle, DWLP_USER, 0);
    DestroyWindow(FHandle);
  }
  for (HBITMAP logo : FLogos) {
    if (logo) DeleteObject(logo);
  }
  for (HICON icon : FIcons) {
    if (icon) DestroyIcon(icon);
  }
}

bool TKUpForm::Create() {
  const DialogTemplate form;
  if (!HasPictures(FInstance) ||
      !CreateDialogIndirectParamW(FInstance, form.Get(), nullptr, DialogProc, reinterpret_cast<LPARAM>(this))) {
    FCreateFailure = GetLastError();
    return false;
  }
  CentreOnScreen(FHandle);
  ShowWindow(FHandle, SW_SHOW);
  // The selected item of the port group, first in the tab order, has the focus at start.
  SendMessageW(FHandle, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(FHandle, IDC_RBCOM1)), TRUE);
  UpdateWindow(FHandle);
  return true;
}

int TKUpForm::ButtonId(form::Button button) {
  switch (button) {
    case form::Button::Start:
      return IDC_BTNSTART;
    case form::Button::Exit:
      return IDC_BTNEXIT;
    case form::Button::Cancel:
      break;
  }
  return IDC_BTNCANCEL;
}

HWND TKUpForm::ButtonHandle(form::Button button) const { return GetDlgItem(FHandle, ButtonId(button)); }

std::optional<form::Button> TKUpForm::ButtonOf(HWND window) const {
  for (form::Button button : form::Buttons) {
    if (window && window == ButtonHandle(button)) return button;
  }
  return std::nullopt;
}

HFONT TKUpForm::DialogFont() const { return reinterpret_cast<HFONT>(SendMessageW(FHandle, WM_GETFONT, 0, 0)); }

void TKUpForm::StartScript(const std::string& script) {
  FScript = std::make_unique<ScriptView>(*this, script);
  SetTimer(FHandle, ScriptTimer, ScriptInterval, nullptr);
}

INT_PTR CALLBACK TKUpForm::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  TKUpForm* form = nullptr;
  if (message == WM_INITDIALOG) {
    form = reinterpret_cast<TKUpForm*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    form->FHandle = dialog;
  } else {
    form = reinterpret_cast<TKUpForm*>(GetWindowLongPtrW(dialog, DWLP_USER));
  }
  if (!form) return FALSE;
  // Nothing may unwind through the window system's frames.
  try {
    return form->Message(message, wParam, lParam);
  } catch (const std::exception& e) {
    form->ShowException(e);
    return TRUE;
  }
}

INT_PTR TKUpForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog();
      return FALSE;  // the focus is set once the dialog is shown
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == Timer1) {
        Timer1Timer();
      } else if (wParam == ScriptTimer && FScript && !FScript->Step()) {
        KillTimer(FHandle, ScriptTimer);
      }
      return TRUE;
    case WM_NOTIFY:
      return FPortTips.Notify(*reinterpret_cast<const NMHDR*>(lParam)) ? TRUE : FALSE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != IDC_GAUGE) return FALSE;
      FGaugeView.Draw(*item, DialogFont());
      return TRUE;
    }
    case WM_SETFOCUS:
      // Taken: the dialog manager would hand the focus straight back to a control.
      return FKeepFocus ? TRUE : FALSE;
    case WM_CLOSE:
      CloseRequest();
      return TRUE;
    default:
      return FALSE;
  }
}

void TKUpForm::InitDialog() {
  FIcons[0] = static_cast<HICON>(
      LoadImageW(FInstance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  FIcons[1] = static_cast<HICON>(
      LoadImageW(FInstance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcons[0]));
  SendMessageW(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FIcons[1]));

  for (const form::Control& control : form::FormLayout) {
    if ((control.style & form::Checked) != 0) CheckDlgButton(FHandle, ControlId(control.name), BST_CHECKED);
  }
  FPortTips.Attach(FHandle, PortItemIds, 2);
  SendDlgItemMessageW(FHandle, IDC_LISTBOX, LB_SETITEMHEIGHT, 0, form::LogLineHeight);
  FGaugeView.Attach(GetDlgItem(FHandle, IDC_GAUGE), Gauge());
  SetTimer(FHandle, Timer1, Timer1Interval, nullptr);

  FormCreate();
  // After the pictures: a bitmap static takes the size of its picture.
  PlaceControls(FHandle);
}

void TKUpForm::Command(int id) {
  // The dialog manager's IDOK and IDCANCEL (Esc) do nothing here: no button is a cancel button.
  for (form::Button button : form::Buttons) {
    if (id == ButtonId(button)) Click(button);
  }
}

bool TKUpForm::PreviewKey(MSG& msg) {
  if (!FHandle || (msg.hwnd != FHandle && !IsChild(FHandle, msg.hwnd))) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (msg.wParam == VK_RETURN) {
        PressEnter();
        return true;
      }
      // The dialog manager would turn Esc into IDCANCEL; as a character it reaches
      // FormKeyPress like any other.
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        TranslateMessage(&msg);
        return true;
      }
      return false;
    case WM_CHAR: {
      // Esc sets FCancel and no control here wants it; any other character was cleared.
      // Either way it goes no further.
      auto key = static_cast<char16_t>(msg.wParam);
      FormKeyPress(key);
      return true;
    }
    default:
      return false;
  }
}

void TKUpForm::PressEnter() {
  const std::optional<form::Button> button = EnterButton(ButtonOf(GetFocus()), ModifierHeld());
  if (!button) return;
  // The button's handler straight away: a click by Enter does not move the focus.
  SendMessageW(FHandle, WM_COMMAND, MAKEWPARAM(ButtonId(*button), BN_CLICKED),
               reinterpret_cast<LPARAM>(ButtonHandle(*button)));
}

void TKUpForm::ShowLogCleared() { SendDlgItemMessageW(FHandle, IDC_LISTBOX, LB_RESETCONTENT, 0, 0); }

void TKUpForm::ShowLogLine(const std::string& line, int topLine) {
  const std::wstring text = Widened(line);
  SendDlgItemMessageW(FHandle, IDC_LISTBOX, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (topLine > 0) SendDlgItemMessageW(FHandle, IDC_LISTBOX, LB_SETTOPINDEX, static_cast<WPARAM>(topLine), 0);
}

void TKUpForm::ShowButtonEnabled(form::Button button, bool enabled) {
  HWND control = ButtonHandle(button);
  if (!enabled && GetFocus() == control) {
    // The focus moves to the dialog itself, so that Esc still reaches FormKeyPress.
    FKeepFocus = true;
    SetFocus(FHandle);
    FKeepFocus = false;
    // With no button focused Enter presses Start: the look must say so, not stay on the
    // button that had the focus.
    ShowStartAsDefault();
  }
  EnableWindow(control, enabled ? TRUE : FALSE);
}

void TKUpForm::ShowStartAsDefault() {
  // As the dialog manager does when the focus leaves the push buttons: the default id, and
  // each button's style, since DM_SETDEFID alone may leave the frame where it was.
  SendMessageW(FHandle, DM_SETDEFID, IDC_BTNSTART, 0);
  for (form::Button each : form::Buttons) {
    HWND control = ButtonHandle(each);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
    const DWORD wanted = each == form::Button::Start ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (style != wanted) SendMessageW(control, BM_SETSTYLE, wanted, TRUE);
  }
}

void TKUpForm::ShowGauge(const form::GaugeModel&) { FGaugeView.Redraw(); }

int TKUpForm::SelectedPort() const { return IsDlgButtonChecked(FHandle, IDC_RBCOM2) == BST_CHECKED ? 1 : 0; }

bool TKUpForm::MemClearChecked() const { return IsDlgButtonChecked(FHandle, IDC_CBMEMCLEAR) == BST_CHECKED; }

void TKUpForm::Quit() { PostQuitMessage(0); }

void TKUpForm::ShowFailure(const std::string& message) {
  // A button held down or a drag in progress would keep the mouse from the box.
  if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  MessageBoxA(FHandle, message.c_str(), FTitle.c_str(), MB_OK | MB_ICONSTOP);
}

void TKUpForm::RecolourLogos() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::size_t i = 0;
  for (const form::Control& control : form::FormLayout) {
    if (control.kind != form::ControlKind::Picture || i == std::size(FLogos)) continue;
    HBITMAP picture = LoadRecolouredLogo(FInstance, PictureResource(control.picture).c_str(), face);
    if (!picture) throw std::runtime_error("Bitmap image is not valid");
    SendDlgItemMessageW(FHandle, ControlId(control.name), STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(picture));
    if (FLogos[i]) DeleteObject(FLogos[i]);
    FLogos[i++] = picture;
  }
}

}  // namespace kup::ui::win32
