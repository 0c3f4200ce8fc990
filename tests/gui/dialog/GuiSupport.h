#pragma once
// What the gui tests share: the application object (one per test program, made before the
// first test), a watcher that answers the message boxes a test provokes, and a shown dialog.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ui/qt/KupApplication.h"
#include "ui/qt/KupMain.h"

namespace kup::ui::test {

KupApplication& App();

// Processes events until condition holds or timeoutMs passes; the condition's last value.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the message loop until something ends it; after timeoutMs it ends with 1.
int ExecWithin(int timeoutMs);

struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Every message box that opens while the watcher lives is recorded and closed with its
// OK button (or its only button), as an operator would.
class BoxWatcher {
 public:
  BoxWatcher();
  const std::vector<BoxSeen>& Seen() const { return FSeen; }
  // Called while a box is open, before it is closed.
  std::function<void(const BoxSeen&)> OnBox;

 private:
  void Look();
  QTimer FTimer;
  std::vector<BoxSeen> FSeen;
};

// The gauge's figures as the dialog's core holds them (the view's Gauge is the widget).
inline const form::GaugeModel& GaugeFigures(const TKUpForm& dialog) {
  return static_cast<const form::FormCore&>(dialog).Gauge();
}

// A dialog made and shown for one test, with the keyboard focus in it.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A key typed into the dialog as the window system would deliver it: to the focus.
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(char character);

  std::unique_ptr<TKUpForm> form;
};

}  // namespace kup::ui::test
