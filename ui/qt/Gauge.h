#pragma once
// TGauge: the progress gauge. A horizontal bar growing from the left over a white field,
// a single border, and the whole percentage written in the middle. Its figures are the
// portable GaugeModel's; the widget only draws them.
#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/form/GaugeModel.h"

namespace kup::ui {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  int MinValue() const { return FFigures.MinValue(); }
  void SetMinValue(int value);
  int MaxValue() const { return FFigures.MaxValue(); }
  void SetMaxValue(int value);
  // Kept within MinValue..MaxValue.
  int Progress() const { return FFigures.Progress(); }
  void SetProgress(int value);

  // Takes all the figures at once, as the dialog's core hands them over.
  void SetFigures(const form::GaugeModel& figures);
  const form::GaugeModel& Figures() const { return FFigures; }

  QColor ForeColor() const { return FForeColor; }
  void SetForeColor(const QColor& value);
  QColor BackColor() const { return FBackColor; }
  void SetBackColor(const QColor& value);

  // Trunc((Progress - MinValue) * 100 / (MaxValue - MinValue)); 0 for an empty range.
  int PercentDone() const { return FFigures.PercentDone(); }
  // What the gauge shows: "%d%%" of PercentDone.
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Repaints only when the whole percentage moved: the bar follows in steps of 1 %.
  void Changed(bool percentChanged);

  form::GaugeModel FFigures;
  QColor FForeColor = Qt::black;
  QColor FBackColor = Qt::white;
};

}  // namespace kup::ui
