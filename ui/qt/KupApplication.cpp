#include "ui/qt/KupApplication.h"

#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/FailureText.h"
#include "ui/qt/ApplicationTitle.h"
#include "ui/qt/Pictures.h"

namespace kup::ui {

namespace {

KupApplication* Instance() { return qobject_cast<KupApplication*>(QCoreApplication::instance()); }

}  // namespace

KupApplication::KupApplication(int& argc, char** argv) : QApplication(argc, argv) {
  FPreviousMainThread = platform::InstallMainThread(&FMainThread);
  setWindowIcon(MainIcon());
  // The program ends when its main form is closed, never because a message box was the
  // last window to go.
  setQuitOnLastWindowClosed(false);
}

KupApplication::~KupApplication() { platform::InstallMainThread(FPreviousMainThread); }

QString KupApplication::Title() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }

void KupApplication::ShowException(const std::exception& e) {
  if (const std::optional<std::string> message = platform::FailureText(e))
    ShowStopBox(QString::fromStdString(*message));
}

void KupApplication::ShowStopBox(const QString& message) {
  // A button held down or a drag in progress would keep the mouse from the box.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void KupApplication::RequestQuit() {
  KupApplication* app = Instance();
  if (!app) {
    QCoreApplication::exit(0);
    return;
  }
  app->FQuit.Request(0);
  // Something for the message loop to pass through notify(), should nothing else come.
  QMetaObject::invokeMethod(
      app, [] {}, Qt::QueuedConnection);
}

bool KupApplication::notify(QObject* receiver, QEvent* event) {
  // Objects of other threads have loops of their own: only the main thread's handlers count.
  if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
  ++FDepth;
  bool handled = false;
  try {
    handled = QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(std::runtime_error("Unknown exception"));
  }
  --FDepth;
  QuitIfIdle();
  return handled;
}

void KupApplication::QuitIfIdle() {
  // Back in the message loop: no handler running, and a loop running to end.
  if (const std::optional<int> exitCode = FQuit.Release(FDepth == 0 && QThread::currentThread()->loopLevel() >= 1)) {
    QCoreApplication::exit(*exitCode);
  }
}

}  // namespace kup::ui
