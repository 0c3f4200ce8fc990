#pragma once
// Where a window goes to be centred on its screen. The window system places a window by its
// frame, and the frame is taller than the client area by the title bar: centring the client
// area's size puts the window half a title bar too low.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kup::ui {

// The frame's top-left corner (what QWidget::move takes for a window) that centres the
// frame, clientSize plus its frame margins, in available.
QPoint CentredFramePosition(const QRect& available, const QSize& clientSize, const QMargins& frame);

}  // namespace kup::ui
