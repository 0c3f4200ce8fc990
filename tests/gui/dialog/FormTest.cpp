// The dialog built from the form description: names, classes, geometry, captions, tab order
// and settings.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <string_view>

#include "GuiSupport.h"
#include "ProjectVersion.h"
#include "tests/support/ShippedImage.h"
#include "ui/form/Layout.h"
#include "ui/qt/Centring.h"
#include "ui/qt/Gauge.h"

namespace kup::ui::test {

using namespace ::kup::serial;
namespace {

// The Qt class each kind of control of the description is built as.
const char* QtClass(form::ControlKind kind) {
  switch (kind) {
    case form::ControlKind::Group:
      return "QGroupBox";
    case form::ControlKind::RadioItem:
      return "QRadioButton";
    case form::ControlKind::PushButton:
      return "QPushButton";
    case form::ControlKind::List:
      return "QListWidget";
    case form::ControlKind::CheckBox:
      return "QCheckBox";
    case form::ControlKind::Gauge:
      return "kup::ui::TGauge";
    case form::ControlKind::Picture:
      return "QLabel";
  }
  return "";
}

// Push buttons and check boxes both come through the QAbstractButton branch. Other classes yield
// an empty string, so the search for '&' passes on them without having looked at anything.
QString Caption(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return {};
}

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

using FormTest = DialogTest;

// The widgets are those of the form description: its names, kinds, places and captions, each
// in the group that holds it, made in its order.
TEST_F(FormTest, ComponentsAreThoseOfTheFormDescription) {
  QStringList order;
  for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) order << child->objectName();
  QStringList expected;
  for (const form::Control& c : form::FormLayout) {
    if (c.inside.empty()) expected << Text(c.name);
  }
  // Of the two pictures the later one is on top.
  EXPECT_EQ(order, expected);

  for (const form::Control& c : form::FormLayout) {
    SCOPED_TRACE(std::string(c.name));
    auto* widget = form->findChild<QWidget*>(Text(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), QtClass(c.kind));
    EXPECT_EQ(widget->parentWidget()->objectName(), c.inside.empty() ? QStringLiteral("TKUpForm") : Text(c.inside));
    EXPECT_EQ(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), QRect(c.left, c.top, c.width, c.height));
    EXPECT_EQ(Caption(widget), Text(c.caption));
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable()) {
      EXPECT_EQ(button->isChecked(), (c.style & form::Checked) != 0);
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->isDefault(), (c.style & form::Default) != 0);
    }
    EXPECT_TRUE(widget->isEnabled());
    EXPECT_TRUE(widget->isVisible());
  }
  // The members refer to the components of the same name.
  EXPECT_EQ(form->Gauge->objectName(), "Gauge");
  EXPECT_EQ(form->RGCom->objectName(), "RGCom");
  EXPECT_EQ(form->BtnStart->objectName(), "BtnStart");
  EXPECT_EQ(form->BtnExit->objectName(), "BtnExit");
  EXPECT_EQ(form->BtnCancel->objectName(), "BtnCancel");
  EXPECT_EQ(form->Image1->objectName(), "Image1");
  EXPECT_EQ(form->Image2->objectName(), "Image2");
  EXPECT_EQ(form->ListBox->objectName(), "ListBox");
  EXPECT_EQ(form->CBMemClear->objectName(), "CBMemClear");
  EXPECT_EQ(form->Timer1->objectName(), "Timer1");
  for (form::Button button : form::Buttons) {
    EXPECT_EQ(form->ButtonOf(button)->objectName(), Text(form::ButtonControl(button).name));
  }
}

// What the dialog shows, as the operator knows it: the description's texts, byte for byte.
TEST_F(FormTest, TheCaptionsAreTheDialogsOwn) {
  EXPECT_EQ(form->RGCom->title(), " Serial Port ");
  EXPECT_EQ(form->BtnStart->text(), "Start");
  EXPECT_EQ(form->BtnExit->text(), "Exit");
  EXPECT_EQ(form->BtnCancel->text(), "Abbruch");
  EXPECT_EQ(form->CBMemClear->text(), QString::fromUtf8("  L\xc3\xb6sche 4 interne Speicher"));
}

TEST_F(FormTest, TheDialogIsAFixedTitledWindowWithoutTitleBarButtons) {
  EXPECT_EQ(form->windowTitle(), "KORVALD / BRANTEL Update Version " KUP_PROJECT_VERSION);
  EXPECT_EQ(form->size(), QSize(475, 130));
  EXPECT_EQ(form->minimumSize(), QSize(475, 130));
  EXPECT_EQ(form->maximumSize(), QSize(475, 130));
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                Qt::WindowSystemMenuHint, Qt::WindowContextHelpButtonHint}) {
    EXPECT_FALSE(flags.testFlag(button)) << button;
  }
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_EQ(form->font().family(), "MS Sans Serif");
  EXPECT_EQ(form->BtnStart->font().pixelSize(), 11);  // the controls use the dialog's font
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(FormTest, TheDialogIsCentredOnTheScreen) {
  // The window with its frame; the frame's size is only known once it is on screen.
  const QRect screen = form->screen()->availableGeometry();
  // The tolerance is on the sum of both offsets: 4 across and 4 down still passes, 5 and 4 does
  // not.
  const QPoint off = form->frameGeometry().center() - screen.center();
  EXPECT_LE(off.manhattanLength(), 8) << off.x() << "," << off.y();
}

TEST(CentringTest, TheFrameIsCentredNotTheClientArea) {
  // The margins are in the order left, top, right, bottom and are added around the client area to
  // give the frame.
  struct Case {
    QRect available;
    QMargins frame;
  };
  const Case cases[] = {
      {{0, 0, 1024, 768}, {}},
      {{0, 0, 1024, 768}, {4, 20, 4, 4}},    // a title bar of 20 pixels
      {{0, 27, 1920, 1053}, {1, 30, 1, 1}},  // a panel above, a thin frame
      {{1280, 0, 800, 600}, {0, 22, 0, 0}},  // the second of two screens
  };
  const QSize client(475, 130);
  for (const Case& c : cases) {
    // The result is the top left corner of the frame, not of the client area. With margins {4, 20,
    // 4, 4} the frame is 483 by 154. On 1024 by 768 that leaves 541 and 614 pixels, so the gaps
    // are 270 left and 271 right, and 307 both above and below.
    const QPoint at = CentredFramePosition(c.available, client, c.frame);
    const QRect frame(at, client.grownBy(c.frame));
    // Centred to the pixel, with the odd pixel, if any, below and to the right.
    const int oddX = (c.available.width() - frame.width()) % 2;
    const int oddY = (c.available.height() - frame.height()) % 2;
    // QRect's right() and bottom() lie one pixel inside the true edge. Both rectangles have that
    // offset, so it cancels in the difference.
    EXPECT_EQ(frame.left() - c.available.left(), c.available.right() - frame.right() - oddX);
    EXPECT_EQ(frame.top() - c.available.top(), c.available.bottom() - frame.bottom() - oddY);
  }
  // A title bar of 20 pixels puts the frame's top 10 pixels above a frameless window's.
  const QRect screen(0, 0, 1024, 768);
  // The frame is 150 pixels high with the title bar and 130 without, which gives (768 - 150) / 2 =
  // 309 against (768 - 130) / 2 = 319.
  EXPECT_EQ(CentredFramePosition(screen, client, {0, 20, 0, 0}).y(), CentredFramePosition(screen, client, {}).y() - 10);
}

TEST_F(FormTest, SettingsOfTheComponents) {
  auto* com1 = form->RGCom->findChild<QRadioButton*>("RBCom1");
  auto* com2 = form->RGCom->findChild<QRadioButton*>("RBCom2");
  ASSERT_TRUE(com1 && com2);
  EXPECT_EQ(com1->text(), "COM 1");
  EXPECT_EQ(com2->text(), "COM 2");
  EXPECT_LT(com1->geometry().bottom(), com2->geometry().top());  // one column
  EXPECT_TRUE(com1->isChecked());
  EXPECT_EQ(form->RGComIndex(), 0);

  EXPECT_TRUE(form->BtnStart->isDefault());
  // Qt turns autoDefault on for a push button inside a QDialog unless told otherwise, so it has to
  // be off explicitly on the three buttons, the default one included.
  for (QPushButton* button : {form->BtnStart, form->BtnExit, form->BtnCancel}) {
    EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    if (button != form->BtnStart) {
      EXPECT_FALSE(button->isDefault());
    }
  }
  EXPECT_FALSE(form->CBMemClear->isChecked());
  EXPECT_EQ(form->ListBox->count(), 0);
  EXPECT_FALSE(form->ListBox->isSortingEnabled());
  EXPECT_EQ(GaugeFigures(*form).Progress(), 0);
  EXPECT_EQ(GaugeFigures(*form).MinValue(), 0);
  EXPECT_EQ(GaugeFigures(*form).MaxValue(), kup::test::ShippedImage().blocks);  // FormCreate
  // The field is white and the bar blue: empty at first, full at the end.
  EXPECT_EQ(form->Gauge->grab().toImage().pixelColor(1, 1), QColor(Qt::white));
  form->SetProgress(GaugeFigures(*form).MaxValue());
  EXPECT_EQ(form->Gauge->grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
  form->SetProgress(0);
  EXPECT_EQ(form->Image1->pixmap().size(), QSize(35, 98));
  EXPECT_EQ(form->Image2->pixmap().size(), QSize(140, 38));

  EXPECT_EQ(form->Timer1->interval(), 200);
  EXPECT_TRUE(form->Timer1->isActive());

  EXPECT_EQ(form->Serial->DataBits(), d8bit);
  EXPECT_EQ(form->Serial->StopBits(), st2bit);
  EXPECT_FALSE(form->Serial->CheckParity());
  EXPECT_EQ(form->Serial->Port(), 1);
  EXPECT_EQ(form->Serial->Baudrate(), 9600);
  EXPECT_EQ(form->Serial->Parity(), paNone);
  EXPECT_EQ(form->Serial->FlowMode(), fcNone);
  EXPECT_FALSE(form->Serial->Active());

  EXPECT_FALSE(form->Cancelled());
  // The timer has been running since before this line, so the count depends on how long the window
  // took to appear. Each tick adds 200, so 0, 200 and 400 all pass.
  EXPECT_EQ(form->Ticks() % 200, 0);
}

// Each Tab starts from the focus the previous one left, so the chain is one continuous walk and a
// wrong stop upsets those after it. It ends with COM 1 and Start again, which proves that the
// order wraps round and that COM 2 is passed over.
TEST_F(FormTest, TabVisitsTheSelectedPortThenButtonsLogAndCheckBox) {
  auto* com1 = form->RGCom->findChild<QRadioButton*>("RBCom1");
  auto* com2 = form->RGCom->findChild<QRadioButton*>("RBCom2");
  EXPECT_EQ(QApplication::focusWidget(), com1);  // the selected item of the first group
  const QList<QWidget*> chain = {form->BtnStart,   form->BtnExit, form->BtnCancel, form->ListBox,
                                 form->CBMemClear, com1,          form->BtnStart};
  for (QWidget* next : chain) {
    Type(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // Only the selected port is a tab stop: with COM 2 chosen, Tab lands there instead.
  com2->setChecked(true);
  // The check box is the stop just before the port group, so a single Tab from here must enter the
  // group.
  form->CBMemClear->setFocus();
  Type(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), com2);
  Type(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form->CBMemClear);
}

// The first arrow relies on the focus being on COM 1 when the dialog opens, since nothing sets it
// here. An arrow moves the focus and the selection together, which is why both are checked after
// Down.
TEST_F(FormTest, ArrowsChooseThePortAndSpacePressesTheFocusedControl) {
  auto* com2 = form->RGCom->findChild<QRadioButton*>("RBCom2");
  Type(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), com2);
  EXPECT_EQ(form->RGComIndex(), 1);
  Type(Qt::Key_Up);
  EXPECT_EQ(form->RGComIndex(), 0);

  form->CBMemClear->setFocus();
  // Two presses are needed to show that Space toggles the box and does not merely set it.
  Type(Qt::Key_Space);
  EXPECT_TRUE(form->CBMemClear->isChecked());
  Type(Qt::Key_Space);
  EXPECT_FALSE(form->CBMemClear->isChecked());

  form->BtnCancel->setFocus();
  Type(Qt::Key_Space);
  EXPECT_TRUE(form->Cancelled());
}

}  // namespace
}  // namespace kup::ui::test
