#include "ui/qt/Gauge.h"

#include <QPainter>

namespace kup::ui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMinValue(int value) { Changed(FFigures.SetMinValue(value)); }

void TGauge::SetMaxValue(int value) { Changed(FFigures.SetMaxValue(value)); }

void TGauge::SetProgress(int value) { Changed(FFigures.SetProgress(value)); }

void TGauge::SetFigures(const form::GaugeModel& figures) {
  const int before = FFigures.PercentDone();
  FFigures = figures;
  Changed(FFigures.PercentDone() != before);
}

void TGauge::SetForeColor(const QColor& value) {
  FForeColor = value;
  update();
}

void TGauge::SetBackColor(const QColor& value) {
  FBackColor = value;
  update();
}

QString TGauge::Text() const { return QString::fromStdString(FFigures.Text()); }

void TGauge::Changed(bool percentChanged) {
  if (percentChanged) update();
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect();
  painter.setPen(Qt::black);
  painter.drawRect(frame.adjusted(0, 0, -1, -1));

  const QRect field = frame.adjusted(1, 1, -1, -1);
  const int barWidth = field.width() * PercentDone() / 100;
  const QRect bar(field.left(), field.top(), barWidth, field.height());
  const QRect rest(field.left() + barWidth, field.top(), field.width() - barWidth, field.height());
  painter.fillRect(rest, FBackColor);
  painter.fillRect(bar, FForeColor);

  // The text in the bar's colour over the field and in the field's colour over the bar,
  // so that it stays readable wherever the bar ends.
  painter.setFont(font());
  const QString text = Text();
  painter.setClipRect(rest);
  painter.setPen(FForeColor);
  painter.drawText(field, Qt::AlignCenter, text);
  painter.setClipRect(bar);
  painter.setPen(FBackColor);
  painter.drawText(field, Qt::AlignCenter, text);
}

}  // namespace kup::ui
