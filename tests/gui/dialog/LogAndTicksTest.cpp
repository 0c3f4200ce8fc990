// The log keeps its last three lines in view; the tick counter follows the timer.
#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <limits>
#include <thread>

#include "GuiSupport.h"

namespace kup::ui::test {
namespace {

using LogTest = DialogTest;

// The line shown in the view's row (0 to 2), -1 where the row is empty.
int RowShown(QListWidget* list, int row) { return list->indexAt(QPoint(4, 13 * row + 6)).row(); }
int TopRow(QListWidget* list) { return RowShown(list, 0); }

TEST_F(LogTest, TheLastThreeLinesStayInView) {
  // Three lines fill the view exactly.
  EXPECT_GE(form->ListBox->viewport()->height(), 3 * 13);
  EXPECT_LT(form->ListBox->viewport()->height(), 4 * 13);
  for (int n = 1; n <= 7; ++n) {
    form->AddLog("line " + std::to_string(n));
    QTest::qWait(1);
    ASSERT_EQ(form->ListBox->count(), n);
    const int expectedTop = n > 3 ? n - 3 : 0;
    EXPECT_EQ(TopRow(form->ListBox), expectedTop) << n;
    EXPECT_EQ(form->ListBox->visualItemRect(form->ListBox->item(n - 1)).height(), 13);
    EXPECT_EQ(RowShown(form->ListBox, 2), n >= 3 ? n - 1 : -1) << n;  // the newest line is in view
    EXPECT_EQ(form->ListBox->item(n - 1)->text().toStdString(), "line " + std::to_string(n));
  }
  // Earlier lines remain and can be scrolled back to.
  form->ListBox->scrollToTop();
  EXPECT_EQ(TopRow(form->ListBox), 0);
  EXPECT_EQ(form->ListBox->item(0)->text(), "line 1");

  form->ClearLog();
  EXPECT_EQ(form->ListBox->count(), 0);
}

using TicksTest = DialogTest;

TEST_F(TicksTest, EveryDeliveredTickAdds200) {
  QSignalSpy ticks(form->Timer1, &QTimer::timeout);
  const std::int32_t before = form->Ticks();
  QTest::qWait(1100);
  ASSERT_GE(ticks.count(), 3);
  EXPECT_EQ(form->Ticks() - before, 200 * ticks.count());
}

TEST_F(TicksTest, ALateTickDoesNotPushTheNextOneBack) {
  // Busy past a tick's time, the dialog gets that tick late; the next one still falls due
  // on the timer's own schedule (400 ms after the start), not a whole period after the late
  // delivery, or a 100 s wait would grow by every delivery's delay.
  QElapsedTimer clock;
  form->Timer1->start();  // its schedule starts now
  clock.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // busy: no messages processed
  const std::int32_t before = form->Ticks();
  QCoreApplication::processEvents();
  const qint64 delivered = clock.elapsed();
  const int remaining = form->Timer1->remainingTime();
  ASSERT_EQ(form->Ticks() - before, 200) << "one late tick, none made up";
  if (delivered >= 370) GTEST_SKIP() << "this machine kept the test busy past the next tick too";
  const int slack = 2;  // whole milliseconds on both clocks
  EXPECT_LE(remaining, 400 - delivered + slack) << "delivered at " << delivered << " ms";
  EXPECT_GE(remaining, 0);
}

TEST_F(TicksTest, TheCounterWrapsInTwosComplement) {
  form->Timer1->stop();
  const std::int64_t start = form->Ticks();
  // Enough ticks to pass the largest signed 32-bit value and come out negative.
  const std::int64_t ticks = (std::int64_t{std::numeric_limits<std::int32_t>::max()} - start) / 200 + 2;
  for (std::int64_t i = 0; i < ticks; ++i) form->Timer1Timer();
  const std::int64_t sum = start + ticks * 200;
  EXPECT_EQ(form->Ticks(), static_cast<std::int32_t>(sum - (std::int64_t{1} << 32)));
  EXPECT_LT(form->Ticks(), 0);
}

}  // namespace
}  // namespace kup::ui::test
