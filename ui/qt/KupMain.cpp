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

#include "platform/MainThread.h"
#include "ui/qt/Centring.h"
#include "ui/qt/Gauge.h"
#include "ui/qt/KupApplication.h"
#include "ui/qt/Pictures.h"
#include "ui_KupMain.h"
#include "update/FirmwareImage.h"
#include "update/LoaderLine.h"
#include "update/UpdateRun.h"

namespace kup::ui {

namespace {

// The log's lines are 13 pixels high, so that its 45 pixels show three of them.
class FixedItemHeight : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

constexpr char16_t Escape = 27;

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
  setFixedSize(475, 130);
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
    connect(item, &QRadioButton::toggled, this, [item](bool checked) {
      item->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    });
    item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  }

  Gauge->SetForeColor(Qt::blue);
  Gauge->SetBackColor(Qt::white);
  ListBox->setItemDelegate(new FixedItemHeight(ListBox));
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox->setTextElideMode(Qt::ElideNone);

  Serial = std::make_unique<serial::TSerial>();
  update::PrepareLoaderLine(*Serial);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(200);
  // Qt re-arms a timer from the time it was due, not from its delivery, so late ticks do
  // not push the schedule back; a coarse timer would still move each tick by up to 10 ms
  // towards a round time, and the ticks are the run's clock.
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, &TKUpForm::Timer1Timer);
  Timer1->start();

  connect(BtnStart, &QPushButton::clicked, this, &TKUpForm::BtnStartClick);
  connect(BtnExit, &QPushButton::clicked, this, &TKUpForm::BtnExitClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TKUpForm::BtnCancelClick);

  // Every key typed anywhere in the dialog passes the dialog first.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The selected item of the port group, first in the tab order, has the focus at start.
  FPortItems[0]->setFocus(Qt::OtherFocusReason);

  KupApplication::Guarded([this] { FormCreate(); });

  Centre();
}

TKUpForm::~TKUpForm() = default;

int TKUpForm::RGComIndex() const {
  for (std::size_t i = 0; i < FPortItems.size(); ++i) {
    if (FPortItems[i]->isChecked()) return static_cast<int>(i);
  }
  return -1;
}

void TKUpForm::FormCreate() {
  Gauge->SetMaxValue(update::FirmwareBlockRecordCount());
  const QColor face = palette().color(QPalette::Button);
  for (QLabel* image : {Image1, Image2}) {
    QImage picture = image->pixmap().toImage();
    ReplaceSilver(picture, face);
    image->setPixmap(QPixmap::fromImage(picture));
  }
}

void TKUpForm::BtnStartClick() {
  // The run cleans up after itself and then raises its failure; the failure is shown here,
  // as nothing may unwind through Qt's signal dispatch.
  KupApplication::Guarded([this] {
    update::UpdateRun run(*this, *Serial);
    run.Run(static_cast<serial::sPorts>(RGComIndex() + 1));
  });
}

void TKUpForm::BtnExitClick() {
  FCancel = true;
  close();
}

void TKUpForm::BtnCancelClick() { FCancel = true; }

void TKUpForm::FormKeyPress(char16_t& key) {
  if (key == Escape) {
    FCancel = true;
  } else {
    key = 0;
  }
}

void TKUpForm::Timer1Timer() {
  FTicks = static_cast<std::int32_t>(static_cast<std::uint32_t>(FTicks) + 200u);
}

void TKUpForm::ClearLog() { ListBox->clear(); }

void TKUpForm::AddLog(const std::string& line) {
  ListBox->addItem(QString::fromUtf8(line));
  const int count = ListBox->count();
  if (count > 3) ListBox->scrollToItem(ListBox->item(count - 3), QAbstractItemView::PositionAtTop);
}

void TKUpForm::PhaseChanged(update::RunPhase phase) {
  switch (phase) {
    case update::RunPhase::Idle:
      SetControlEnabled(BtnCancel, true);
      SetControlEnabled(BtnExit, true);
      SetControlEnabled(BtnStart, true);
      break;
    case update::RunPhase::AwaitingPowerUp:
      SetControlEnabled(BtnStart, false);
      SetControlEnabled(BtnExit, false);
      break;
    case update::RunPhase::Dialogue:
      SetControlEnabled(BtnStart, false);
      SetControlEnabled(BtnExit, false);
      SetControlEnabled(BtnCancel, false);
      break;
  }
}

bool TKUpForm::MemClear() const { return CBMemClear->isChecked(); }

int TKUpForm::Progress() const { return Gauge->Progress(); }

void TKUpForm::SetProgress(int progress) { Gauge->SetProgress(progress); }

void TKUpForm::ProcessMessages() { platform::MainThread().ProcessMessages(); }

void TKUpForm::WaitForMessages(std::chrono::milliseconds bound) { platform::MainThread().WaitForMessages(bound); }

void TKUpForm::SetControlEnabled(QWidget* control, bool enabled) {
  if (!enabled && control->hasFocus()) setFocus(Qt::OtherFocusReason);
  control->setEnabled(enabled);
}

QPushButton* TKUpForm::EnterButton(const QObject* focused) const {
  for (QPushButton* button : {BtnStart, BtnExit, BtnCancel}) {
    if (focused == button) return button;
  }
  return BtnStart;
}

void TKUpForm::DefaultButtonKey() {
  QPushButton* target = EnterButton(QApplication::focusWidget());
  if (target->isEnabled()) target->click();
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

bool TKUpForm::eventFilter(QObject* watched, QEvent* event) {
  // The default-button look shows what Enter would press.
  if (event->type() == QEvent::FocusIn) {
    QPushButton* target = EnterButton(watched);
    if (!target->isDefault()) target->setDefault(true);
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!WithModifier(key)) DefaultButtonKey();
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
  // Closing the main form ends the program; it never just hides the dialog. A request made
  // during an update run takes effect once the run and its clean-up are over.
  event->ignore();
  KupApplication::RequestQuit();
}

}  // namespace kup::ui
