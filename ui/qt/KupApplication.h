#pragma once
// The application object: the message loop, the default display of exceptions, the title
// taken from the program file's name, the icon, and the main-thread services.
#include <QApplication>
#include <QString>
#include <exception>

#include "ui/form/HeldQuit.h"
#include "ui/qt/QtMainThread.h"

namespace kup::ui {

class KupApplication : public QApplication {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KupApplication)

 public:
  KupApplication(int& argc, char** argv);
  ~KupApplication() override;

  // The program file's name, as ApplicationTitle makes it.
  static QString Title();

  // The default display of an exception that left a handler: nothing for EAbort, else the
  // stop box with platform::FailureText.
  static void ShowException(const std::exception& e);
  // A message box with the stop icon and one OK button, under the title, modal to the
  // whole application.
  static void ShowStopBox(const QString& message);

  // Ends the message loop with exit code 0 once control is back in it: a request made
  // inside a handler (an update run, a message box) waits until that handler has returned.
  static void RequestQuit();

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void QuitIfIdle();

  QtMainThread FMainThread;
  platform::MainThreadServices* FPreviousMainThread = nullptr;
  int FDepth = 0;  // handlers running, nested ones included
  form::HeldQuit FQuit;
};

}  // namespace kup::ui
