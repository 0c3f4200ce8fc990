/*
 * Keeps a progress value within a range and derives from it the whole percentage, the text and the
 * rectangles to draw. Each setter compares PercentDone before and after, so its result tells
 * whether a redraw is due.
 */
#include "ui/form/GaugeModel.h"

#include <algorithm>
#include <cstdint>

namespace kup::ui::form {

bool GaugeModel::SetMinValue(int value) {
  const int before = PercentDone();
  FMinValue = value;
  // A minimum above the maximum pushes the maximum up: 120 on 0..100 gives 120..120, shown as 0%.
  FMaxValue = std::max(FMaxValue, FMinValue);
  FProgress = std::clamp(FProgress, FMinValue, FMaxValue);
  return PercentDone() != before;
}

bool GaugeModel::SetMaxValue(int value) {
  const int before = PercentDone();
  FMaxValue = std::max(value, FMinValue);
  FProgress = std::min(FProgress, FMaxValue);
  return PercentDone() != before;
}

bool GaugeModel::SetProgress(int value) {
  const int before = PercentDone();
  FProgress = std::clamp(value, FMinValue, FMaxValue);
  return PercentDone() != before;
}

int GaugeModel::PercentDone() const {
  // In 64 bits neither the difference nor the product with 100 can overflow.
  const std::int64_t range = std::int64_t{FMaxValue} - FMinValue;
  if (range == 0) return 0;
  return static_cast<int>((std::int64_t{FProgress} - FMinValue) * 100 / range);
}

GaugeParts GaugeModel::Parts(int width, int height) const {
  const GaugeBox field{1, 1, std::max(width - 2, 0), std::max(height - 2, 0)};
  const int barWidth = field.width * PercentDone() / 100;
  // The rest takes what rounding leaves: at width 249 and 50% the field is 247, the bar 123 and
  // the rest 124.
  return {field,
          {field.left, field.top, barWidth, field.height},
          {field.left + barWidth, field.top, field.width - barWidth, field.height}};
}

std::string GaugeModel::Text() const { return std::to_string(PercentDone()) + "%"; }

}  // namespace kup::ui::form
