// The gauge's figures: the whole percentage it shows, its limits, and when it must redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "ui/form/GaugeModel.h"

namespace kup::test {
namespace {

using ui::form::GaugeModel;

TEST(GaugeModelTest, TextIsTheTruncatedPercentage) {
  GaugeModel gauge;
  gauge.SetMaxValue(1079);
  const struct {
    int progress;
    int percent;
    const char* text;
  } cases[] = {{0, 0, "0%"},     {1, 0, "0%"},      {11, 1, "1%"},      {539, 49, "49%"},
               {540, 50, "50%"}, {1078, 99, "99%"}, {1079, 100, "100%"}};
  for (const auto& c : cases) {
    gauge.SetProgress(c.progress);
    EXPECT_EQ(gauge.PercentDone(), c.percent) << c.progress;
    EXPECT_EQ(gauge.Text(), c.text) << c.progress;
  }
}

TEST(GaugeModelTest, ANewGaugeShowsZeroOfAHundred) {
  const GaugeModel gauge;
  EXPECT_EQ(gauge.MinValue(), 0);
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.Text(), "0%");
}

TEST(GaugeModelTest, ProgressStaysWithinTheRange) {
  GaugeModel gauge;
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
  EXPECT_EQ(gauge.Text(), "50%");
  gauge.SetMinValue(600);  // a minimum above the progress raises it
  EXPECT_EQ(gauge.Progress(), 600);
  EXPECT_EQ(gauge.Text(), "0%");
  gauge.SetMinValue(2000);  // and one above the maximum takes the maximum along
  EXPECT_EQ(gauge.MaxValue(), 2000);
  EXPECT_EQ(gauge.Progress(), 2000);
}

TEST(GaugeModelTest, AMaximumBelowTheMinimumStopsThereAndAnEmptyRangeShowsZero) {
  GaugeModel gauge;
  gauge.SetMaxValue(300);
  gauge.SetMinValue(100);
  gauge.SetProgress(150);
  EXPECT_EQ(gauge.Text(), "25%");  // counted from the minimum
  gauge.SetMaxValue(50);
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 100);
  EXPECT_EQ(gauge.PercentDone(), 0);
  EXPECT_EQ(gauge.Text(), "0%");
  gauge.SetProgress(7000);
  EXPECT_EQ(gauge.Progress(), 100);
  EXPECT_EQ(gauge.Text(), "0%");
}

TEST(GaugeModelTest, TheWholeRangeOfIntDoesNotOverflow) {
  GaugeModel gauge;
  gauge.SetMinValue(INT_MIN);
  gauge.SetMaxValue(INT_MAX);
  gauge.SetProgress(INT_MAX);
  EXPECT_EQ(gauge.PercentDone(), 100);
  gauge.SetProgress(0);
  EXPECT_EQ(gauge.PercentDone(), 50);
  gauge.SetProgress(INT_MIN);
  EXPECT_EQ(gauge.PercentDone(), 0);
}

TEST(GaugeModelTest, ASetterTellsWhetherTheWholePercentageChanged) {
  GaugeModel gauge;
  gauge.SetMaxValue(1079);
  const struct {
    int progress;
    bool changed;
  } steps[] = {{5, false}, {10, false}, {11, true}, {21, false}, {540, true}, {540, false}, {0, true}};
  for (const auto& s : steps) EXPECT_EQ(gauge.SetProgress(s.progress), s.changed) << s.progress;

  gauge.SetProgress(540);                // 50 %
  EXPECT_TRUE(gauge.SetMaxValue(540));   // 100 %
  EXPECT_FALSE(gauge.SetMaxValue(540));  // the same again
  EXPECT_FALSE(gauge.SetMinValue(0));
  EXPECT_TRUE(gauge.SetMinValue(540));   // an empty range: 0 %
  EXPECT_FALSE(gauge.SetProgress(100));  // clamped to 540, still 0 %
}

// Both views draw these parts: the border is the gauge's outer pixel, the bar takes the
// truncated share of the field's width, and the rest of the field lies right beside it.
TEST(GaugeModelTest, PartsPutTheBarAtTheFieldsLeftOverItsPercentageOfTheWidth) {
  using ui::form::GaugeBox;
  const struct {
    int width, height, max, progress;
    GaugeBox bar, rest;
  } cases[] = {
      {102, 17, 100, 0, {1, 1, 0, 15}, {1, 1, 100, 15}},
      {102, 17, 100, 50, {1, 1, 50, 15}, {51, 1, 50, 15}},
      {102, 17, 100, 100, {1, 1, 100, 15}, {101, 1, 0, 15}},
      {249, 17, 1079, 540, {1, 1, 123, 15}, {124, 1, 124, 15}},  // 247 * 50 / 100, truncated
      {249, 17, 1079, 1078, {1, 1, 244, 15}, {245, 1, 3, 15}},   // 99 %
      {2, 2, 100, 100, {1, 1, 0, 0}, {1, 1, 0, 0}},              // all border
      {1, 1, 100, 100, {1, 1, 0, 0}, {1, 1, 0, 0}},              // less than a border: nothing inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.progress << "/" << c.max);
    GaugeModel gauge;
    gauge.SetMaxValue(c.max);
    gauge.SetProgress(c.progress);
    const ui::form::GaugeParts parts = gauge.Parts(c.width, c.height);
    EXPECT_TRUE(parts.field == (GaugeBox{1, 1, std::max(c.width - 2, 0), std::max(c.height - 2, 0)}));
    EXPECT_TRUE(parts.bar == c.bar);
    EXPECT_TRUE(parts.rest == c.rest);
  }
}

}  // namespace
}  // namespace kup::test
