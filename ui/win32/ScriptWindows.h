#pragma once
// What the operator script of KUP_DRIVE asks of the Win32 view: queued clicks and close
// requests, the message box that is open, the buttons' focus and look, and a picture of the
// program's windows.
#include "ui/win32/WindowsApi.h"

#include <optional>
#include <string>

#include "ui/form/OperatorScript.h"

namespace kup::ui::win32 {

class TKUpForm;

class ScriptWindows : public form::ScriptTarget {
 public:
  explicit ScriptWindows(TKUpForm& form) : FForm(form) {}

  bool Grab(const std::string& file) override;
  void Click(form::Button button) override;
  void RequestClose() override;
  bool BoxOpen() const override;
  std::string BoxText() const override;
  void CloseBox() override;
  std::optional<form::Button> Focused() const override;
  // The button's style, as the dialog manager sets it (BS_DEFPUSHBUTTON).
  bool LooksDefault(form::Button button) const override;

 private:
  // The open message box: a dialog of the system's class owned by ours, enabled.
  HWND OpenBox() const;

  TKUpForm& FForm;
};

}  // namespace kup::ui::win32
