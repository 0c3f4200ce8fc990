/*
 * Adds half the space the framed window leaves over to the available area's own corner.
 */
#include "ui/qt/Centring.h"

namespace kup::ui {

QPoint CentredFramePosition(const QRect& available, const QSize& clientSize, const QMargins& frame) {
  const QSize frameSize = clientSize.grownBy(frame);
  // Available width 1000, client 400, side margins 5 each: (1000 - 410) / 2 = 295.
  return available.topLeft() +
         QPoint((available.width() - frameSize.width()) / 2, (available.height() - frameSize.height()) / 2);
}

}  // namespace kup::ui
