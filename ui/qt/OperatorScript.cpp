/*
 * Plays the KUP_DRIVE steps against the live dialog from a repeating timer. Each tick splits the
 * current step into verb and argument and tries it once. FNext moves on only when Perform returns
 * true, so a wait holds back all later steps until its condition is met.
 */
#include "ui/qt/OperatorScript.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "ui/qt/Gauge.h"
#include "ui/qt/KupMain.h"

namespace kup::ui {

namespace {

// The part of the screen that holds the program's windows, with a small margin.
QPixmap GrabScreen() {
  QRect area;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) area = area.united(window->frameGeometry());
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no visible window the null picture makes save fail, which Perform reports.
  if (!screen || area.isEmpty()) return {};
  area = area.adjusted(-8, -8, 8, 8).intersected(screen->geometry());
  QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  // Where the screen cannot be grabbed, the modal window, else the active one, draws itself
  // instead.
  if (picture.isNull()) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (window) picture = window->grab();
  }
  return picture;
}

}  // namespace

// The form is the QObject parent, so it deletes the script with itself.
OperatorScript::OperatorScript(TKUpForm& form, const QString& script)
    : QObject(&form), FForm(form), FSteps(script.split(u';', Qt::SkipEmptyParts)) {
  FTimer.setInterval(50);
  connect(&FTimer, &QTimer::timeout, this, &OperatorScript::Step);
  FTimer.start();
}

void OperatorScript::StartFromEnvironment(TKUpForm& form) {
  const QString script = qEnvironmentVariable("KUP_DRIVE");
  if (!script.isEmpty()) new OperatorScript(form, script);
}

void OperatorScript::Step() {
  if (FNext >= FSteps.size()) {
    FTimer.stop();
    return;
  }
  const QString step = FSteps.at(FNext).trimmed();
  // Only the first colon splits: "grab:C:/a.png" gives the argument "C:/a.png".
  const qsizetype colon = step.indexOf(u':');
  const QString verb = colon < 0 ? step : step.left(colon);
  const QString argument = colon < 0 ? QString() : step.mid(colon + 1);
  if (Perform(verb, argument)) ++FNext;
}

bool OperatorScript::Perform(const QString& verb, const QString& argument) {
  if (verb == u"grab") {
    const bool saved = GrabScreen().save(argument, "PNG");
    // A failed picture is still a finished step, so the script goes on.
    if (!saved) std::fprintf(stderr, "kup: could not write %s\n", qPrintable(argument));
    return true;
  }
  if (verb == u"click") {
    // Queued: the handler may run for long (an update run), and this timer does not tick
    // again while its own slot is busy.
    if (auto* button = FForm.findChild<QPushButton*>(argument)) {
      QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
    }
    return true;
  }
  if (verb == u"wait-progress") return FForm.Gauge->Progress() >= argument.toInt();
  if (verb == u"wait-box") return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
  // With no box open this also counts as done, so wait-box belongs before it.
  if (verb == u"close-box") {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    }
    return true;
  }
  if (verb == u"wait-idle") return FForm.BtnStart->isEnabled();
  if (verb == u"sleep") {
    // The first try starts the clock, later ones read it: sleep:120 ends at the third tick after
    // it, about 150 ms. Clearing the flag lets the next sleep start afresh.
    if (!FSleeping) {
      FSleeping = true;
      FSleep.start();
    }
    if (FSleep.elapsed() < argument.toInt()) return false;
    FSleeping = false;
    return true;
  }
  // An unknown verb is passed over, as retrying it would stall the script.
  std::fprintf(stderr, "kup: unknown step \"%s\" in KUP_DRIVE\n", qPrintable(verb));
  return true;
}

}  // namespace kup::ui
