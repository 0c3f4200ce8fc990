/*
 * Plays a script of steps separated by semicolons, taken from KUP_DRIVE, against the Qt form. A 50
 * ms timer calls Step, which splits the current step at its first colon and hands it to Perform.
 * True from Perform moves FNext on; false leaves the step to be tried again at the next tick,
 * which is how the waits work without blocking the event loop.
 */
#include "ui/OperatorScript.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "ui/Gauge.h"
#include "ui/KupMain.h"

namespace kup::ui {

namespace {

QPixmap GrabScreen() {
  QWidget* window = QApplication::activeModalWidget();
  if (!window) window = QApplication::activeWindow();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QPixmap whole = screen->grabWindow(0);
    // Where the platform refuses a grab of the whole screen the pixmap is null, and the window
    // alone is taken, a modal box before the form.
    if (!whole.isNull()) return whole;
  }
  return window ? window->grab() : QPixmap();
}

}  // namespace

OperatorScript::OperatorScript(TKUpForm& form, const QString& script)
    : QObject(&form), FForm(form), FSteps(script.split(u';', Qt::SkipEmptyParts)) {
  FTimer.setInterval(50);
  connect(&FTimer, &QTimer::timeout, this, &OperatorScript::Step);
  FTimer.start();
}

void OperatorScript::StartFromEnvironment(TKUpForm& form) {
  const QString script = qEnvironmentVariable("KUP_DRIVE");
  // The form is the QObject parent, so it deletes the script with itself.
  if (!script.isEmpty()) new OperatorScript(form, script);
}

void OperatorScript::Step() {
  if (FNext >= FSteps.size()) {
    FTimer.stop();
    return;
  }
  const QString step = FSteps.at(FNext).trimmed();
  const qsizetype colon = step.indexOf(u':');
  const QString verb = colon < 0 ? step : step.left(colon);
  const QString argument = colon < 0 ? QString() : step.mid(colon + 1);
  // A click runs its handler to the end, and the ticks inside it carry on with the next
  // steps: the step counts as done before it starts.
  if (verb == u"click") ++FNext;
  // A click has already moved FNext; counting it again here would skip a step.
  if (Perform(verb, argument) && verb != u"click") ++FNext;
}

bool OperatorScript::Perform(const QString& verb, const QString& argument) {
  if (verb == u"grab") {
    const bool saved = GrabScreen().save(argument, "PNG");
    if (!saved) std::fprintf(stderr, "kup: could not write %s\n", qPrintable(argument));
    return true;
  }
  if (verb == u"click") {
    if (auto* button = FForm.findChild<QPushButton*>(argument)) button->click();
    return true;
  }
  if (verb == u"wait-progress") return FForm.Gauge->Progress() >= argument.toInt();
  if (verb == u"wait-box") return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
  if (verb == u"close-box") {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    }
    return true;
  }
  if (verb == u"wait-idle") return FForm.BtnStart->isEnabled();
  if (verb == u"sleep") {
    // Only the first tick starts the clock. With "sleep:120" the ticks about 50 and 100 ms later
    // return false, and the one near 150 ms ends the step.
    if (!FSleeping) {
      FSleeping = true;
      FSleep.start();
    }
    if (FSleep.elapsed() < argument.toInt()) return false;
    FSleeping = false;
    return true;
  }
  std::fprintf(stderr, "kup: unknown step \"%s\" in KUP_DRIVE\n", qPrintable(verb));
  return true;
}

}  // namespace kup::ui
