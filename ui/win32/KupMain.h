#pragma once
// TKUpForm on Win32: the dialog of the form description (form::FormLayout, made into a dialog
// template in memory) as a thin view over the form core. The core decides; this shows it, binds the controls and the
// timer to the core's handlers, and gives the keys the dialog's KeyPreview rules.
#include "ui/win32/WindowsApi.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "ui/form/FormCore.h"
#include "ui/win32/Gauge.h"
#include "ui/win32/PortTips.h"

namespace kup::ui::win32 {

class ScriptView;

class TKUpForm : public form::FormCore {
 public:
  explicit TKUpForm(HINSTANCE instance);
  ~TKUpForm() override;

  // Creates the dialog (modeless), runs FormCreate, centres it on the screen and shows it
  // with the focus on the selected port. False when the dialog could not be created, or the
  // program has not the pictures it shows; then CreateFailure is the system's code of the
  // failure (0 where it gave none).
  bool Create();
  DWORD CreateFailure() const { return FCreateFailure; }
  HWND Handle() const { return FHandle; }
  HWND ButtonHandle(form::Button button) const;
  static int ButtonId(form::Button button);

  // Every message of the dialog and its controls passes here first, in the message loop and
  // while pending messages are processed: Enter presses the button the core names, every
  // character goes to FormKeyPress and no further, Esc becomes a character. True when the
  // message was taken.
  bool PreviewKey(MSG& msg);

  // The default display of an exception that left a handler.
  void ShowDefault(const std::exception& e) { ShowException(e); }

  // The operator script of KUP_DRIVE, stepped every form::ScriptStepPeriod.
  void StartScript(const std::string& script);

 protected:
  void ShowLogCleared() override;
  void ShowLogLine(const std::string& line, int topLine) override;
  void ShowButtonEnabled(form::Button button, bool enabled) override;
  void ShowGauge(const form::GaugeModel& gauge) override;
  int SelectedPort() const override;
  bool MemClearChecked() const override;
  void Quit() override;
  void ShowFailure(const std::string& message) override;
  void RecolourLogos() override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam);
  void InitDialog();
  void Command(int id);
  void PressEnter();
  void ShowStartAsDefault();
  std::optional<form::Button> ButtonOf(HWND window) const;
  HFONT DialogFont() const;

  HINSTANCE FInstance;
  HWND FHandle = nullptr;
  DWORD FCreateFailure = 0;
  TGauge FGaugeView;
  PortTips FPortTips;
  HBITMAP FLogos[2] = {nullptr, nullptr};
  HICON FIcons[2] = {nullptr, nullptr};
  // Set while the focus goes to the dialog itself: the dialog manager would pass it on.
  bool FKeepFocus = false;
  std::string FTitle;
  std::unique_ptr<ScriptView> FScript;
};

}  // namespace kup::ui::win32
