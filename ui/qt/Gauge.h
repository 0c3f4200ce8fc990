#pragma once
// TGauge: the progress gauge. A horizontal bar growing from the left over a white field,
// a single border, and the whole percentage written in the middle. Its figures, its parts
// and when it is redrawn are the dialog core's (GaugeModel); the widget only draws them.
#include <QColor>
#include <QWidget>

#include "ui/form/GaugeModel.h"

namespace kup::ui {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  // The figures to draw, as the dialog's core hands them over: redrawn with them.
  void Show(const form::GaugeModel& figures);

  void SetForeColor(const QColor& value);
  void SetBackColor(const QColor& value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  form::GaugeModel FFigures;
  QColor FForeColor = Qt::black;
  QColor FBackColor = Qt::white;
};

}  // namespace kup::ui
