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

#include "platform/PortNames.h"
#include "ui/form/Layout.h"
#include "ui/qt/Centring.h"
#include "ui/qt/Gauge.h"
#include "ui/qt/KupApplication.h"
#include "ui/qt/Pictures.h"
#include "ui_KupMain.h"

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

// What the form description says of the font: "MS Sans Serif", 11 pixels. Where that face
// is missing, a narrow sans-serif takes its place: the controls were laid out for that
// narrow face, and the wider DejaVu Sans that would come otherwise clips the longest log line.
QFont DialogFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

bool WithModifier(const QKeyEvent* key) {
  return (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

TKUpForm::TKUpForm(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::TKUpForm>()) {
  LoadPictures();
  FUi->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(form::ClientWidth, form::ClientHeight);
  setFont(DialogFont());

  RGCom = FUi->RGCom;
  BtnStart = FUi->BtnStart;
  Gauge = FUi->Gauge;
  BtnExit = FUi->BtnExit;
  BtnCancel = FUi->BtnCancel;
  Image1 = FUi->Image1;
  Image2 = FUi->Image2;
  ListBox = FUi->ListBox;
  CBMemClear = FUi->CBMemClear;
  FPortItems = {FUi->RBCom1, FUi->RBCom2};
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
