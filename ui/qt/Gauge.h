#pragma once
// TGauge: the progress gauge. A horizontal bar growing from the left over a white field,
// a single border, and the whole percentage written in the middle.
#include <QColor>
#include <QString>
#include <QWidget>

namespace kup::ui {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  int MinValue() const { return FMinValue; }
  void SetMinValue(int value);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int value);
  // Kept within MinValue..MaxValue.
  int Progress() const { return FProgress; }
  void SetProgress(int value);

  QColor ForeColor() const { return FForeColor; }
  void SetForeColor(const QColor& value);
  QColor BackColor() const { return FBackColor; }
  void SetBackColor(const QColor& value);

  // Trunc((Progress - MinValue) * 100 / (MaxValue - MinValue)); 0 for an empty range.
  int PercentDone() const;
  // What the gauge shows: "%d%%" of PercentDone.
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Repaints only when the whole percentage moved: the bar follows in steps of 1 %.
  void Changed(int percentBefore);

  int FMinValue = 0;
  int FMaxValue = 100;
  int FProgress = 0;
  QColor FForeColor = Qt::black;
  QColor FBackColor = Qt::white;
};

}  // namespace kup::ui
