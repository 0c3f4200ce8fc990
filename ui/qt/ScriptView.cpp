#include "ui/qt/ScriptView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "ui/qt/KupMain.h"

namespace kup::ui {

namespace {

// The part of the screen that holds the program's windows, with a small margin.
QPixmap GrabScreen() {
  // United with an empty rectangle, the first visible frame becomes the area; with no visible
  // window it stays empty and the picture is null.
  QRect area;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) area = area.united(window->frameGeometry());
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || area.isEmpty()) return {};
  // A frame starting at x = 4 would grow to -4; the intersection cuts it back to the screen's
  // edge.
  area = area.adjusted(-8, -8, 8, 8).intersected(screen->geometry());
  QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  // Some platforms refuse to let a program read the screen; a window can still render itself.
  if (picture.isNull()) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (window) picture = window->grab();
  }
  return picture;
}

QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

}  // namespace

ScriptView::ScriptView(TKUpForm& form, const QString& script)
    : QObject(&form), FForm(form), FScript(form, *this, script.toStdString()) {
  FTimer.setInterval(form::ScriptStepPeriod);
  connect(&FTimer, &QTimer::timeout, this, &ScriptView::Step);
  FTimer.start();
}

void ScriptView::StartFromEnvironment(TKUpForm& form) {
  const QString script = qEnvironmentVariable("KUP_DRIVE");
  // The form is the QObject parent and deletes the new object.
  if (!script.isEmpty()) new ScriptView(form, script);
}

void ScriptView::Step() {
  if (!FScript.Step()) FTimer.stop();
}

bool ScriptView::Grab(const std::string& file) { return GrabScreen().save(QString::fromStdString(file), "PNG"); }

void ScriptView::Click(form::Button button) {
  // Queued: the handler may run for long (an update run), and this timer does not tick
  // again while its own slot is busy.
  QMetaObject::invokeMethod(FForm.ButtonOf(button), &QPushButton::click, Qt::QueuedConnection);
}

void ScriptView::RequestClose() { FForm.close(); }

bool ScriptView::BoxOpen() const { return OpenBox() != nullptr; }

std::string ScriptView::BoxText() const {
  const QMessageBox* box = OpenBox();
  return box ? (box->windowTitle() + QStringLiteral(": ") + box->text()).toStdString() : std::string();
}

void ScriptView::CloseBox() {
  if (QMessageBox* box = OpenBox()) {
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
  }
}

std::optional<form::Button> ScriptView::Focused() const {
  for (form::Button button : form::Buttons) {
    if (QApplication::focusWidget() == FForm.ButtonOf(button)) return button;
  }
  return std::nullopt;
}

bool ScriptView::LooksDefault(form::Button button) const { return FForm.ButtonOf(button)->isDefault(); }

std::string ScriptView::PortTip(int item) const { return FForm.PortTip(item); }

}  // namespace kup::ui
