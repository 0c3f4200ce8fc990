// The progress gauge: what it paints, and that the dialog repaints it only when the whole
// percentage changes. (Its figures are GaugeModel's, tested in the form's unit tests.)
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

TEST(GaugeTest, TheDialogRepaintsItOnlyWhenTheWholePercentageChanges) {
  App();
  TKUpForm dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(GaugeFigures(dialog).MaxValue(), 1079);
  PaintCounter counter;
  dialog.Gauge->installEventFilter(&counter);
  auto paintsAfter = [&](int progress) {
    QTest::qWait(30);  // anything pending from before is painted first
    counter.paints = 0;
    dialog.SetProgress(progress);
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
  form::GaugeModel figures;
  figures.SetMaxValue(100);
  figures.SetProgress(50);
  gauge.Show(figures);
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
