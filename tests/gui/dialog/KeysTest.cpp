// The keyboard: characters stop at the dialog, Esc cancels, Enter follows the default-button
// rule, and the focus leaves a control that the run disables.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "GuiSupport.h"
#include "ui/qt/Gauge.h"

namespace kup::ui::test {
namespace {

// Whether the application holds a quit for its message loop: the loop then ends at once
// with 0, else it runs until the limit ends it with 1.
bool QuitHeld() { return ExecWithin(50) == 0; }

class KeysTest : public DialogTest {
 protected:
  void SetUp() override {
    // COM 1 names a path that does not exist: a run that starts fails at once with the
    // component's error box, which tells that it started.
    ASSERT_TRUE(dir.isValid());
    qputenv("KUP_COM1", dir.filePath("no-such-port").toLocal8Bit());
    DialogTest::SetUp();
  }
  void TearDown() override {
    DialogTest::TearDown();
    qunsetenv("KUP_COM1");
  }

  struct State {
    QWidget* focus;
    int port;
    bool memClear;
    int currentRow;
    int selected;
    bool cancelled;
    int log;
    bool visible;
    bool operator==(const State&) const = default;
  };
  State Snapshot() const {
    return {QApplication::focusWidget(),
            form->RGComIndex(),
            form->CBMemClear->isChecked(),
            form->ListBox->currentRow(),
            static_cast<int>(form->ListBox->selectedItems().size()),
            form->Cancelled(),
            form->ListBox->count(),
            form->isVisible()};
  }

  QTemporaryDir dir;
};

TEST_F(KeysTest, LettersAndDigitsChangeNothingWhereverTheFocusIs) {
  for (const char* name : {"RBCom1", "BtnStart", "BtnExit", "BtnCancel", "ListBox", "CBMemClear"}) {
    SCOPED_TRACE(name);
    form->findChild<QWidget*>(name)->setFocus();
    form->ListBox->addItem("line");  // something a letter could select in the log
    const State before = Snapshot();
    BoxWatcher boxes;
    for (char c : std::string("aZ09 xc+-.\b")) {
      if (c != ' ') Type(c);  // Space presses buttons, as it should: tested elsewhere
    }
    QTest::qWait(20);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(boxes.Seen().empty());
  }
}

TEST_F(KeysTest, EscSetsTheCancelFlagAndKeepsTheDialogOpen) {
  for (const char* name : {"RBCom1", "ListBox", "BtnExit"}) {
    SCOPED_TRACE(name);
    form->ClearCancel();
    form->findChild<QWidget*>(name)->setFocus();
    Type(Qt::Key_Escape);
    EXPECT_TRUE(form->Cancelled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(QApplication::focusWidget(), form->findChild<QWidget*>(name));
  }
  EXPECT_FALSE(QuitHeld());
}

TEST_F(KeysTest, EnterRightAfterTheStartBeginsARun) {
  BoxWatcher boxes;
  Type(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !boxes.Seen().empty(); }));
  EXPECT_EQ(boxes.Seen().front().title, "Fehler");
}

TEST_F(KeysTest, EnterWithShiftCtrlOrAltDoesNothing) {
  BoxWatcher boxes;
  const State before = Snapshot();
  for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
    Type(Qt::Key_Return, modifier);
    Type(Qt::Key_Enter, modifier | Qt::KeypadModifier);
  }
  QTest::qWait(50);
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_FALSE(QuitHeld());
}

TEST_F(KeysTest, EnterClicksTheFocusedPushButton) {
  form->BtnCancel->setFocus();
  Type(Qt::Key_Return);
  EXPECT_TRUE(form->Cancelled());
  EXPECT_FALSE(QuitHeld());

  form->BtnExit->setFocus();
  Type(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(form->isVisible());  // the program ends when the loop meets the request
  EXPECT_EQ(ExecWithin(5000), 0);
}

TEST_F(KeysTest, EnterOnTheCheckBoxOrLogClicksTheDefaultButton) {
  for (const char* name : {"CBMemClear", "ListBox"}) {
    SCOPED_TRACE(name);
    form->findChild<QWidget*>(name)->setFocus();
    BoxWatcher boxes;
    Type(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return !boxes.Seen().empty(); }));
    EXPECT_FALSE(form->CBMemClear->isChecked());
  }
}

TEST_F(KeysTest, TheDefaultButtonLookIsOnTheButtonThatEnterWouldPress) {
  auto defaults = [&] {
    std::string names;
    for (QPushButton* button : {form->BtnStart, form->BtnExit, form->BtnCancel}) {
      if (button->isDefault()) names += (names.empty() ? "" : " ") + button->objectName().toStdString();
    }
    return names;
  };
  EXPECT_EQ(defaults(), "BtnStart");
  // Tab goes round the dialog from the selected port.
  const char* const expected[] = {"BtnStart", "BtnExit", "BtnCancel", "BtnStart", "BtnStart", "BtnStart"};
  const char* const focused[] = {"BtnStart", "BtnExit", "BtnCancel", "ListBox", "CBMemClear", "RBCom1"};
  for (int i = 0; i < 6; ++i) {
    Type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), focused[i]);
    EXPECT_EQ(defaults(), expected[i]) << "focus on " << focused[i];
  }
  // A focused button that is disabled hands the focus, and the look, back.
  form->BtnExit->setFocus();
  EXPECT_EQ(defaults(), "BtnExit");
  form->PhaseChanged(update::RunPhase::AwaitingPowerUp);
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  EXPECT_EQ(defaults(), "BtnStart");
  form->PhaseChanged(update::RunPhase::Idle);
}

TEST_F(KeysTest, ADisabledButtonIgnoresEnter) {
  form->BtnStart->setEnabled(false);
  form->CBMemClear->setFocus();
  BoxWatcher boxes;
  Type(Qt::Key_Return);
  QTest::qWait(50);
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_FALSE(form->Cancelled());
}

TEST_F(KeysTest, DisablingTheFocusedButtonHandsTheFocusToTheDialog) {
  form->BtnStart->setFocus();
  form->PhaseChanged(update::RunPhase::AwaitingPowerUp);
  EXPECT_FALSE(form->BtnStart->isEnabled());
  EXPECT_FALSE(form->BtnExit->isEnabled());
  EXPECT_TRUE(form->BtnCancel->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), form.get());

  // Enter now goes to the disabled default button, not to the enabled Abbruch.
  Type(Qt::Key_Return);
  EXPECT_FALSE(form->Cancelled());
  Type(Qt::Key_Escape);
  EXPECT_TRUE(form->Cancelled());

  form->ClearCancel();
  form->BtnCancel->setFocus();
  form->PhaseChanged(update::RunPhase::Dialogue);
  EXPECT_FALSE(form->BtnCancel->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  Type(Qt::Key_Escape);
  EXPECT_TRUE(form->Cancelled());

  form->PhaseChanged(update::RunPhase::Idle);
  for (QPushButton* button : {form->BtnStart, form->BtnExit, form->BtnCancel}) EXPECT_TRUE(button->isEnabled());
}

}  // namespace
}  // namespace kup::ui::test
