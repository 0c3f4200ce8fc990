#pragma once
// The view's side of the operator script (KUP_DRIVE, see ui/form/OperatorScript.h), on Qt:
// a timer runs the core's steps, and this object does what a step asks of the view. The
// Win32 view has its own ScriptView for the same job.
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>

#include "ui/form/OperatorScript.h"

namespace kup::ui {

class TKUpForm;

class ScriptView : public QObject, public form::ScriptTarget {
  Q_OBJECT

 public:
  ScriptView(TKUpForm& form, const QString& script);

  // The script from KUP_DRIVE, if it is set; else nothing happens.
  static void StartFromEnvironment(TKUpForm& form);

  // ScriptTarget.
  // A PNG of the screen around the program's windows (or of the active window).
  bool Grab(const std::string& file) override;
  void Click(form::Button button) override;
  void RequestClose() override;
  bool BoxOpen() const override;
  std::string BoxText() const override;
  void CloseBox() override;
  std::optional<form::Button> Focused() const override;
  bool LooksDefault(form::Button button) const override;
  std::string PortTip(int item) const override;

 private:
  void Step();

  TKUpForm& FForm;
  form::OperatorScript FScript;
  QTimer FTimer;
};

}  // namespace kup::ui
