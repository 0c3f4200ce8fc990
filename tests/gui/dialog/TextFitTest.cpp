// Every text of the dialog fits its control in the dialog's font: the captions, and each line
// the log can show with its scroll bar up.
#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include "GuiSupport.h"
#include "update/OperatorTexts.h"

namespace kup::ui::test {
namespace {

using TextFitTest = DialogTest;

// Measures with TextShowMnemonic so that an ampersand marking a shortcut key adds no width:
// "&Start" measures as "Start".
int TextWidth(const QWidget* control, const QString& text) {
  return control->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

TEST_F(TextFitTest, EveryLogLineFitsTheListWithItsScrollBarShown) {
  const std::string erase = update::text::EraseLine(7);
  const std::string lines[] = {update::text::ConnectDevice, update::text::Detected,   update::text::Accepted,     erase,
                               update::text::Running,       update::text::Successful, update::text::ChecksumError};
  for (const std::string& line : lines) form->AddLog(line);
  // Lets the event loop run, since the list lays out its new items and updates its scroll bar from
  // pending events; the geometry read below would otherwise be stale.
  QTest::qWait(1);
  QListWidget* list = form->ListBox;
  ASSERT_TRUE(list->verticalScrollBar()->isVisible());
  const int room = list->viewport()->width();
  // A bar drawn over the list would leave the viewport its full width; a list 200 wide passes with
  // a viewport of 189 or less.
  ASSERT_LT(room, list->width() - 10) << "the scroll bar takes its part of the list";

  for (int row = 0; row < list->count(); ++row) {
    const QModelIndex index = list->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    // initFrom fills the metrics from the viewport but not a view item's own font, so both are set
    // from the list to agree.
    option.font = list->font();
    option.fontMetrics = list->fontMetrics();
    // The width the item's text needs with the style's margins, as the list draws it.
    const int needed = list->itemDelegate()->sizeHint(option, index).width();
    EXPECT_LE(needed, room) << list->item(row)->text().toStdString();
    // Strictly greater: a hint equal to the bare text would mean the check above had left the
    // margins out.
    EXPECT_GT(needed, TextWidth(list, list->item(row)->text())) << "margins counted";
  }
}

TEST_F(TextFitTest, EveryCaptionFitsItsControl) {
  QStyle* style = form->style();
  for (QPushButton* button : {form->BtnStart, form->BtnExit, form->BtnCancel}) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // initFrom knows nothing of the default button, for which a style may reserve an extra frame
    // that narrows the contents.
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    EXPECT_LE(TextWidth(button, button->text()), contents.width()) << button->text().toStdString();
  }
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
           form->CBMemClear, form->findChild<QRadioButton*>("RBCom1"), form->findChild<QRadioButton*>("RBCom2")}) {
    // findChild returns null when no radio button has that name, so this must come before box is
    // used.
    ASSERT_TRUE(box);
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const bool check = qobject_cast<QCheckBox*>(box) != nullptr;
    // The contents rectangle leaves out the indicator, and each kind of button has its own
    // sub-element for it.
    const QRect contents =
        style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, box);
    EXPECT_LE(TextWidth(box, box->text()), contents.width()) << box->text().toStdString();
  }
  QGroupBox* group = form->RGCom;
  QStyleOptionGroupBox option;
  option.initFrom(group);
  option.text = group->title();
  option.textAlignment = group->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
  // The style sizes the label to the title; its visible characters at least must be inside.
  EXPECT_GE(label.width(), TextWidth(group, group->title().trimmed()));
  // Catches a title too long for the box, which the width check cannot, as the label grows with
  // its title. A label 100 wide at x 8 fits a group 108 wide but not 107.
  EXPECT_TRUE(group->rect().contains(label)) << label.x() << "+" << label.width() << " in " << group->width();
}

}  // namespace
}  // namespace kup::ui::test
