#pragma once
// TGauge's figures without a toolkit: the range, the progress kept within it, the whole
// percentage the gauge shows and where its parts go. Each view draws what this computes.
#include <string>

namespace kup::ui::form {

// A rectangle in the gauge's own pixels.
struct GaugeBox {
  int left, top, width, height;
  bool operator==(const GaugeBox&) const = default;
};

// A one-pixel border around the field; the bar grows from the field's left over the whole
// percentage of its width, and the rest of the field lies beside it.
struct GaugeParts {
  GaugeBox field, bar, rest;
};

class GaugeModel {
 public:
  int MinValue() const { return FMinValue; }
  int MaxValue() const { return FMaxValue; }
  int Progress() const { return FProgress; }

  // Each returns true when the whole percentage changed: the gauge is redrawn only then.
  // A maximum below the minimum would leave no range at all: it stops at the minimum.
  bool SetMinValue(int value);
  // Lowering the maximum below the progress lowers the progress too.
  bool SetMaxValue(int value);
  // Kept within MinValue..MaxValue.
  bool SetProgress(int value);

  // Trunc((Progress - MinValue) * 100 / (MaxValue - MinValue)); 0 for an empty range.
  int PercentDone() const;
  // "%d%%" of PercentDone().
  std::string Text() const;
  // The parts of a gauge width x height pixels large, at PercentDone().
  GaugeParts Parts(int width, int height) const;

 private:
  int FMinValue = 0;
  int FMaxValue = 100;
  int FProgress = 0;
};

}  // namespace kup::ui::form
