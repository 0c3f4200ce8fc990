#pragma once
// The view's side of the operator script (KUP_DRIVE, see ui/form/OperatorScript.h), on
// Win32: the dialog's timer runs the core's steps through Step, and this object does what a
// step asks of the view: queued clicks and close requests, the message box that is open, the
// buttons' focus and look, and a picture of the program's windows. The Qt view has its own
// ScriptView for the same job.
#include "ui/win32/WindowsApi.h"

#include <optional>
#include <string>

#include "ui/form/OperatorScript.h"

namespace kup::ui::win32 {

class TKUpForm;

class ScriptView : public form::ScriptTarget {
 public:
  ScriptView(TKUpForm& form, const std::string& script);

  // The steps that can be done now; false once all are.
  bool Step() { return FScript.Step(); }

  bool Grab(const std::string& file) override;
  void Click(form::Button button) override;
  void RequestClose() override;
  bool BoxOpen() const override;
  std::string BoxText() const override;
  void CloseBox() override;
  std::optional<form::Button> Focused() const override;
  // The button's style, as the dialog manager sets it (BS_DEFPUSHBUTTON).
  bool LooksDefault(form::Button button) const override;
  std::string PortTip(int item) const override;

 private:
  // The open message box: a dialog of the system's class owned by ours, enabled.
  HWND OpenBox() const;

  TKUpForm& FForm;
  form::OperatorScript FScript;
};

}  // namespace kup::ui::win32
