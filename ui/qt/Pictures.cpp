#include "ui/qt/Pictures.h"

// The resource initialiser lives in the global namespace; a static library needs the call.
static void InitPictures() { Q_INIT_RESOURCE(kup); }

namespace kup::ui {

void LoadPictures() {
  static const bool loaded = (InitPictures(), true);
  (void)loaded;
}

QImage UpperLogo() {
  LoadPictures();
  return QImage(QStringLiteral(":/kup/logo-upper.bmp"));
}

QImage LowerLogo() {
  LoadPictures();
  return QImage(QStringLiteral(":/kup/logo-lower.bmp"));
}

QIcon MainIcon() {
  LoadPictures();
  // The icon is an .ico file, as the program's home platform has it; without Qt's ico
  // plugin the same picture comes from the PNG beside it.
  QIcon icon(QStringLiteral(":/kup/mainicon.ico"));
  if (icon.pixmap(32, 32).isNull()) icon = QIcon(QStringLiteral(":/kup/mainicon.png"));
  return icon;
}

void ReplaceSilver(QImage& image, QColor colour) {
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  const QRgb face = colour.rgb();
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) == Silver) image.setPixel(x, y, face);
    }
  }
}

}  // namespace kup::ui
