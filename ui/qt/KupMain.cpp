#include "ui/qt/KupMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <string_view>

#include "platform/PortNames.h"
#include "ui/form/Layout.h"
#include "ui/qt/Centring.h"
#include "ui/qt/Gauge.h"
#include "ui/qt/KupApplication.h"
#include "ui/qt/Pictures.h"

namespace kup::ui {

namespace {

// The log's lines are form::LogLineHeight pixels high, so that its height shows
// form::LogLinesInView of them.
class FixedItemHeight : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), form::LogLineHeight};
  }
};

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// What the form description says of the font: "MS Sans Serif", 11 pixels. Where that face
// is missing, a narrow sans-serif takes its place: the controls were laid out for that
// narrow face, and the wider DejaVu Sans that would come otherwise clips the longest log line.
QFont DialogFont() {
  const QString face = Utf8(form::FontFace);
  QFont font(face);
  font.setFamilies({face, QStringLiteral("DejaVu Sans Condensed")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(form::FontPixels);
  return font;
}

// The widget of a control of the form description, with the settings its kind has here.
QWidget* MadeWidget(const form::Control& control, QWidget* parent) {
  const QString caption = Utf8(control.caption);
  const bool checked = (control.style & form::Checked) != 0;
  switch (control.kind) {
    case form::ControlKind::Group: {
      auto* group = new QGroupBox(parent);
      group->setTitle(caption);
      return group;
    }
    case form::ControlKind::RadioItem: {
      auto* item = new QRadioButton(parent);
      item->setText(caption);
      item->setChecked(checked);
      return item;
    }
    case form::ControlKind::PushButton: {
      auto* button = new QPushButton(parent);
      button->setText(caption);
      // Enter's button is the core's choice, not Qt's "auto default" of the focused one.
      button->setAutoDefault(false);
      button->setDefault((control.style & form::Default) != 0);
      return button;
    }
    case form::ControlKind::List: {
      auto* list = new QListWidget(parent);
      list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
      list->setUniformItemSizes(true);
      list->setSortingEnabled(false);
      return list;
    }
    case form::ControlKind::CheckBox: {
      auto* box = new QCheckBox(parent);
      box->setText(caption);
      box->setChecked(checked);
      return box;
    }
    case form::ControlKind::Gauge:
      return new TGauge(parent);
    case form::ControlKind::Picture: {
      auto* picture = new QLabel(parent);
      picture->setPixmap(QPixmap(QStringLiteral(":/kup/") + Utf8(control.picture) + QStringLiteral(".bmp")));
      return picture;
    }
  }
  return new QWidget(parent);
}

bool WithModifier(const QKeyEvent* key) {
  return (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

TKUpForm::TKUpForm(QWidget* parent) : QDialog(parent) {
  LoadPictures();
  BuildControls();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(form::ClientWidth, form::ClientHeight);
  setFont(DialogFont());

  RGCom = findChild<QGroupBox*>(QStringLiteral("RGCom"));
  BtnStart = findChild<QPushButton*>(QStringLiteral("BtnStart"));
  Gauge = findChild<TGauge*>(QStringLiteral("Gauge"));
  BtnExit = findChild<QPushButton*>(QStringLiteral("BtnExit"));
  BtnCancel = findChild<QPushButton*>(QStringLiteral("BtnCancel"));
  Image1 = findChild<QLabel*>(QStringLiteral("Image1"));
  Image2 = findChild<QLabel*>(QStringLiteral("Image2"));
  ListBox = findChild<QListWidget*>(QStringLiteral("ListBox"));
  CBMemClear = findChild<QCheckBox*>(QStringLiteral("CBMemClear"));
  FPortItems = {findChild<QRadioButton*>(QStringLiteral("RBCom1")), findChild<QRadioButton*>(QStringLiteral("RBCom2"))};
  // Of the port group's items only the selected one is a tab stop, however it was chosen.
  for (QRadioButton* item : FPortItems) {
    connect(item, &QRadioButton::toggled, this,
            [item](bool checked) { item->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); });
    item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  }

  ShowPortDevices();

  Gauge->SetForeColor(Qt::blue);
  Gauge->SetBackColor(Qt::white);
  ListBox->setItemDelegate(new FixedItemHeight(ListBox));
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox->setTextElideMode(Qt::ElideNone);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(update::TickPeriod);
  // Qt re-arms a timer from the time it was due, not from its delivery, so late ticks do
  // not push the schedule back; a coarse timer would still move each tick by up to 10 ms
  // towards a round time, and the ticks are the run's clock.
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();

  for (form::Button button : form::Buttons) {
    connect(ButtonOf(button), &QPushButton::clicked, this, [this, button] { Click(button); });
  }

  // Every key typed anywhere in the dialog passes the dialog first.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The selected item of the port group, first in the tab order, has the focus at start.
  FPortItems[0]->setFocus(Qt::OtherFocusReason);

  FormCreate();

  Centre();
}

TKUpForm::~TKUpForm() = default;

void TKUpForm::BuildControls() {
  setObjectName(Utf8(form::FormName));
  resize(form::ClientWidth, form::ClientHeight);
  setMinimumSize(form::ClientWidth, form::ClientHeight);
  setMaximumSize(form::ClientWidth, form::ClientHeight);
  setWindowTitle(Utf8(form::FormCaption));
  setSizeGripEnabled(false);
  QWidget* previousStop = nullptr;
  for (const form::Control& control : form::FormLayout) {
    QWidget* parent = control.inside.empty() ? this : findChild<QWidget*>(Utf8(control.inside));
    QWidget* widget = MadeWidget(control, parent);
    widget->setObjectName(Utf8(control.name));
    // The description counts from the dialog's corner, Qt from the parent's.
    const QPoint origin = parent == this ? QPoint() : parent->pos();
    widget->setGeometry(control.left - origin.x(), control.top - origin.y(), control.width, control.height);
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    if (previousStop) setTabOrder(previousStop, widget);
    previousStop = widget;
    if ((control.style & form::TabStop) == 0) widget->setFocusPolicy(Qt::ClickFocus);
  }
}

int TKUpForm::RGComIndex() const {
  for (std::size_t i = 0; i < FPortItems.size(); ++i) {
    if (FPortItems[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}

QPushButton* TKUpForm::ButtonOf(form::Button button) const {
  switch (button) {
    case form::Button::Start:
      return BtnStart;
    case form::Button::Exit:
      return BtnExit;
    case form::Button::Cancel:
      return BtnCancel;
  }
  return BtnStart;
}

std::optional<form::Button> TKUpForm::ButtonAt(const QObject* widget) const {
  for (form::Button button : form::Buttons) {
    if (widget == ButtonOf(button)) return button;
  }
  return std::nullopt;
}

void TKUpForm::ShowLogCleared() { ListBox->clear(); }

void TKUpForm::ShowLogLine(const std::string& line, int topLine) {
  ListBox->addItem(QString::fromStdString(line));
  // With three lines or fewer the view stays where it is.
  if (topLine > 0) ListBox->scrollToItem(ListBox->item(topLine), QAbstractItemView::PositionAtTop);
}

void TKUpForm::ShowButtonEnabled(form::Button button, bool enabled) {
  QPushButton* control = ButtonOf(button);
  if (!enabled && control->hasFocus()) setFocus(Qt::OtherFocusReason);
  control->setEnabled(enabled);
}

void TKUpForm::ShowGauge(const form::GaugeModel& gauge) { Gauge->Show(gauge); }

bool TKUpForm::MemClearChecked() const { return CBMemClear->isChecked(); }

void TKUpForm::Quit() { KupApplication::RequestQuit(); }

void TKUpForm::ShowFailure(const std::string& message) { KupApplication::ShowStopBox(QString::fromStdString(message)); }

void TKUpForm::RecolourLogos() {
  const QColor face = palette().color(QPalette::Button);
  for (QLabel* image : {Image1, Image2}) {
    QImage picture = image->pixmap().toImage();
    ReplaceSilver(picture, face);
    image->setPixmap(QPixmap::fromImage(picture));
  }
}

void TKUpForm::Centre() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  move(CentredFramePosition(screen->availableGeometry(), size(), frame));
}

bool TKUpForm::event(QEvent* event) {
  // The frame's margins are known only once the window system has decorated the window:
  // centre once more the first time they are.
  const QEvent::Type type = event->type();
  if (!FCentredWithFrame && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
      windowHandle() && !windowHandle()->frameMargins().isNull()) {
    FCentredWithFrame = true;
    Centre();
  }
  return QDialog::event(event);
}

std::string TKUpForm::PortTip(int item) { return platform::PortDevice(platform::ComPortName(item + 1)); }

void TKUpForm::ShowPortDevices() {
  for (std::size_t i = 0; i < FPortItems.size(); ++i) {
    FPortItems[i]->setToolTip(QString::fromLocal8Bit(PortTip(static_cast<int>(i)).c_str()));
  }
}

bool TKUpForm::eventFilter(QObject* watched, QEvent* event) {
  // The map may have changed since the dialog opened (an adapter mapped from a terminal).
  if (event->type() == QEvent::ToolTip) ShowPortDevices();
  // The default-button look shows what Enter would press: the focused push button, else
  // Start, enabled or not.
  if (event->type() == QEvent::FocusIn) {
    QPushButton* target = ButtonOf(ButtonAt(watched).value_or(form::Button::Start));
    if (!target->isDefault()) target->setDefault(true);
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-static-cast-downcast): a KeyPress is one
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The button clicks only if it is enabled; an Enter that none takes is dropped.
      if (const std::optional<form::Button> target =
              EnterButton(ButtonAt(QApplication::focusWidget()), WithModifier(key))) {
        ButtonOf(*target)->click();
      }
      return true;
    // Keys that move the focus, choose the port or press the focused control keep their
    // ordinary effect.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return false;
    default:
      break;
  }
  const QString text = key->text();
  if (text.isEmpty()) return false;  // no character: the control's own business
  char16_t character = text.at(0).unicode();
  FormKeyPress(character);
  // Esc goes on as it is, but no control here takes it, and the dialog's own Esc is off:
  // stopping it here is the same. Any other character was cleared and reaches nobody.
  return true;
}

void TKUpForm::closeEvent(QCloseEvent* event) {
  // Closing the main form ends the program; it never just hides the dialog. The core holds
  // a request made during an update run until the run and its clean-up are over.
  event->ignore();
  CloseRequest();
}

}  // namespace kup::ui
