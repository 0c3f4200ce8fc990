#include "ui/qt/Gauge.h"

#include <QPainter>
#include <QString>

namespace kup::ui {

namespace {

QRect RectOf(const form::GaugeBox& box) { return {box.left, box.top, box.width, box.height}; }

}  // namespace

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::Show(const form::GaugeModel& figures) {
  FFigures = figures;
  update();
}

void TGauge::SetForeColor(const QColor& value) {
  FForeColor = value;
  update();
}

void TGauge::SetBackColor(const QColor& value) {
  FBackColor = value;
  update();
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));

  const form::GaugeParts parts = FFigures.Parts(width(), height());
  const QRect field = RectOf(parts.field);
  const QRect bar = RectOf(parts.bar);
  const QRect rest = RectOf(parts.rest);
  painter.fillRect(rest, FBackColor);
  painter.fillRect(bar, FForeColor);

  // The text in the bar's colour over the field and in the field's colour over the bar,
  // so that it stays readable wherever the bar ends.
  painter.setFont(font());
  const QString text = QString::fromStdString(FFigures.Text());
  painter.setClipRect(rest);
  painter.setPen(FForeColor);
  painter.drawText(field, Qt::AlignCenter, text);
  painter.setClipRect(bar);
  painter.setPen(FBackColor);
  painter.drawText(field, Qt::AlignCenter, text);
}

}  // namespace kup::ui
