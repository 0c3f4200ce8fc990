// The progress gauge: its text, its limits and when it repaints.
#include <QEvent>
#include <QImage>
#include <QTest>

#include "GuiSupport.h"
#include "ui/qt/Gauge.h"

namespace kup::ui::test {
namespace {

struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(GaugeTest, TextIsTheTruncatedPercentage) {
  App();
  TGauge gauge;
  gauge.SetMaxValue(1079);
  const struct {
    int progress;
    const char* text;
  } cases[] = {{0, "0%"}, {539, "49%"}, {540, "50%"}, {1078, "99%"}, {1079, "100%"}, {1, "0%"}, {11, "1%"}};
  for (const auto& c : cases) {
    gauge.SetProgress(c.progress);
    EXPECT_EQ(gauge.Text(), c.text) << c.progress;
  }
}

TEST(GaugeTest, TextCountsFromTheMinimumAndIsZeroForAnEmptyRange) {
  App();
  TGauge gauge;
  gauge.SetMaxValue(300);
  gauge.SetMinValue(100);
  gauge.SetProgress(150);
  EXPECT_EQ(gauge.Text(), "25%");
  gauge.SetMaxValue(100);  // max == min
  EXPECT_EQ(gauge.Progress(), 100);
  EXPECT_EQ(gauge.Text(), "0%");
}

TEST(GaugeTest, ProgressStaysWithinTheRange) {
  App();
  TGauge gauge;
  gauge.SetMaxValue(1079);
  gauge.SetProgress(2000);
  EXPECT_EQ(gauge.Progress(), 1079);
  gauge.SetProgress(-5);
  EXPECT_EQ(gauge.Progress(), 0);
  gauge.SetProgress(800);
  gauge.SetMaxValue(500);  // lowering the maximum below the progress lowers the progress
  EXPECT_EQ(gauge.Progress(), 500);
  EXPECT_EQ(gauge.Text(), "100%");
  gauge.SetMaxValue(1000);  // raising it again leaves the progress alone
  EXPECT_EQ(gauge.Progress(), 500);
  gauge.SetMinValue(600);
  EXPECT_EQ(gauge.Progress(), 600);
}

TEST(GaugeTest, RepaintsOnlyWhenTheWholePercentageChanges) {
  App();
  TGauge gauge;
  gauge.resize(249, 17);
  gauge.SetMaxValue(1079);
  gauge.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
  PaintCounter counter;
  gauge.installEventFilter(&counter);
  auto paintsAfter = [&](int progress) {
    counter.paints = 0;
    gauge.SetProgress(progress);
    QTest::qWait(30);
    return counter.paints;
  };
  EXPECT_EQ(paintsAfter(5), 0);    // still 0 %
  EXPECT_EQ(paintsAfter(10), 0);   // still 0 %
  EXPECT_EQ(paintsAfter(11), 1);   // 1 %
  EXPECT_EQ(paintsAfter(21), 0);   // still 1 %
  EXPECT_EQ(paintsAfter(540), 1);  // 50 %
  EXPECT_EQ(paintsAfter(540), 0);
}

TEST(GaugeTest, PaintsABarFromTheLeftOverAWhiteFieldWithABorder) {
  App();
  TGauge gauge;
  gauge.resize(102, 17);
  gauge.SetForeColor(Qt::blue);
  gauge.SetMaxValue(100);
  gauge.SetProgress(50);
  const QImage image = gauge.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 8), QColor(Qt::black));  // border
  EXPECT_EQ(image.pixelColor(101, 8), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(2, 1), QColor(Qt::blue));    // bar, left half
  EXPECT_EQ(image.pixelColor(99, 1), QColor(Qt::white));  // field, right half
  EXPECT_EQ(image.pixelColor(50, 1), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(51, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace kup::ui::test
