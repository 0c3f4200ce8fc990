#include "ui/qt/QtMainThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

#include "platform/FailureText.h"
#include "ui/qt/KupApplication.h"

namespace kup::ui {

void QtMainThread::ProcessMessages() {
  // Everything pending, without waiting. A quit request met here does not end anything:
  // KupApplication holds it until control is back in the message loop.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtMainThread::WaitForMessages(std::chrono::milliseconds bound) {
  if (bound.count() <= 0) return;
  // The guard's own tick ends the wait when nothing else arrives in time.
  QTimer guard;
  guard.setSingleShot(true);
  guard.setTimerType(Qt::PreciseTimer);
  guard.start(bound);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtMainThread::Post(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // shutting down: no main loop will ever take it
  QMetaObject::invokeMethod(
      app, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

void QtMainThread::ShowErrorDialog(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(platform::ErrorTitle), QString::fromLocal8Bit(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void QtMainThread::ShowException(const std::exception& e) { KupApplication::ShowException(e); }

}  // namespace kup::ui
