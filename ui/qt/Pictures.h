#pragma once
// The pictures compiled into the program: the two logos and the program's icon.
#include <QIcon>
#include <QImage>

namespace kup::ui {

// Makes the pictures available under :/kup/ (the form description refers to them there).
void LoadPictures();

// As stored: 16-colour bitmaps.
QImage UpperLogo();
QImage LowerLogo();
QIcon MainIcon();

// Every pixel that is exactly silver (C0C0C0) takes colour; X outer, Y inner. The image
// is held in the display's 32-bit format first, so the new colour is kept exactly.
void ReplaceSilver(QImage& image, QColor colour);

inline constexpr QRgb Silver = 0xFFC0C0C0;

}  // namespace kup::ui
