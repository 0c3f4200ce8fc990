#pragma once
// A scripted operator for screenshots and end-to-end tests, switched on by the environment
// variable KUP_DRIVE: steps separated by ";", done one after the other while the program
// runs normally (also inside an update run, whose waits process messages):
//   grab:FILE          write a PNG of the screen (or of the active window) to FILE
//   click:NAME         click the push button with that object name
//   wait-progress:N    wait until the gauge's progress is at least N
//   wait-box           wait until a message box is open
//   close-box          press the open message box's OK button
//   wait-idle          wait until the Start button is enabled again
//   sleep:MS           wait MS milliseconds
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace kup::ui {

class TKUpForm;

class OperatorScript : public QObject {
  Q_OBJECT

 public:
  OperatorScript(TKUpForm& form, const QString& script);

  // The script from KUP_DRIVE, if it is set; else nothing happens.
  static void StartFromEnvironment(TKUpForm& form);

 private:
  void Step();
  // True when the step is done; false to try again at the next tick.
  bool Perform(const QString& verb, const QString& argument);

  TKUpForm& FForm;
  QStringList FSteps;
  qsizetype FNext = 0;
  QTimer FTimer;
  QElapsedTimer FSleep;
  bool FSleeping = false;
};

}  // namespace kup::ui
