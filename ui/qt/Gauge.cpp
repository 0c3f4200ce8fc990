#include "ui/qt/Gauge.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace kup::ui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMinValue(int value) {
  if (value == FMinValue) return;
  const int before = PercentDone();
  FMinValue = value;
  FMaxValue = std::max(FMaxValue, FMinValue);
  FProgress = std::clamp(FProgress, FMinValue, FMaxValue);
  Changed(before);
}

void TGauge::SetMaxValue(int value) {
  if (value == FMaxValue) return;
  const int before = PercentDone();
  // A maximum below the minimum would leave no range at all: it stops at the minimum.
  FMaxValue = std::max(value, FMinValue);
  FProgress = std::min(FProgress, FMaxValue);
  Changed(before);
}

void TGauge::SetProgress(int value) {
  const int before = PercentDone();
  FProgress = std::clamp(value, FMinValue, FMaxValue);
  Changed(before);
}

void TGauge::SetForeColor(const QColor& value) {
  FForeColor = value;
  update();
}

void TGauge::SetBackColor(const QColor& value) {
  FBackColor = value;
  update();
}

int TGauge::PercentDone() const {
  const std::int64_t range = std::int64_t{FMaxValue} - FMinValue;
  if (range == 0) return 0;
  return static_cast<int>((std::int64_t{FProgress} - FMinValue) * 100 / range);
}

QString TGauge::Text() const { return QString::asprintf("%d%%", PercentDone()); }

void TGauge::Changed(int percentBefore) {
  if (PercentDone() != percentBefore) update();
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
