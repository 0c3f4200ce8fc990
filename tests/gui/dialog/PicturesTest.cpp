// The logos and the icon, and their recolouring when the dialog starts.
#include <QLabel>
#include <QPalette>
#include <set>

#include "GuiSupport.h"
#include "ui/qt/Pictures.h"

namespace kup::ui::test {
namespace {

// For an indexed image pixel() looks the colour up in the table, so the set holds the colours
// really drawn and not entries that no pixel uses.
std::set<QRgb> Colours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  return colours;
}

TEST(PicturesTest, LogosAreSixteenColourRedOnSilver) {
  App();
  const struct {
    QImage image;
    QSize size;
    // Checked in both directions: the upper logo must contain black and grey, the lower one must
    // contain neither.
    bool blackAndGrey;
  } logos[] = {{UpperLogo(), {35, 98}, true}, {LowerLogo(), {140, 38}, false}};
  for (const auto& logo : logos) {
    ASSERT_FALSE(logo.image.isNull());
    EXPECT_EQ(logo.image.size(), logo.size);
    EXPECT_EQ(logo.image.format(), QImage::Format_Indexed8);  // how Qt holds a 4-bit bitmap
    EXPECT_LE(logo.image.colorCount(), 16);
    EXPECT_EQ(logo.image.pixel(0, 0), Silver);
    const std::set<QRgb> colours = Colours(logo.image);
    EXPECT_TRUE(colours.count(Silver));
    EXPECT_TRUE(colours.count(qRgb(0xFF, 0, 0)));
    EXPECT_EQ(colours.count(qRgb(0, 0, 0)) > 0, logo.blackAndGrey);
    EXPECT_EQ(colours.count(qRgb(0x80, 0x80, 0x80)) > 0, logo.blackAndGrey);
  }
}

TEST(PicturesTest, IconIsThirtyTwoPixelsSquare) {
  // QPixmap needs a living application object, and the icon is turned into one below.
  App();
  const QIcon icon = MainIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(32, 32).toImage();
  EXPECT_EQ(image.size(), QSize(32, 32));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(0xC0, 0xC0, 0xC0));
  // The .ico itself loads: Qt's ico plugin is there, the PNG is only the fallback.
  EXPECT_EQ(QImage(":/kup/mainicon.ico").size(), QSize(32, 32));
}

TEST(PicturesTest, ReplaceSilverTouchesOnlySilverPixels) {
  QImage image(3, 2, QImage::Format_RGB32);
  // One step away from silver in blue alone, so a replacement with any tolerance would be caught.
  const QRgb almost = qRgb(0xC0, 0xC0, 0xC1);
  const QRgb grey = qRgb(0x80, 0x80, 0x80);
  image.setPixel(0, 0, Silver);
  image.setPixel(1, 0, almost);
  image.setPixel(2, 0, grey);
  image.setPixel(0, 1, grey);
  image.setPixel(1, 1, Silver);
  image.setPixel(2, 1, qRgb(0xFF, 0, 0));
  const QColor face(0xEF, 0xEE, 0xED);
  ReplaceSilver(image, face);
  // RGB32 pixels read back with full alpha, as do QColor::rgb() and qRgb(), so the values can be
  // compared whole.
  EXPECT_EQ(image.pixel(0, 0), face.rgb());
  EXPECT_EQ(image.pixel(1, 1), face.rgb());
  EXPECT_EQ(image.pixel(1, 0), almost);
  EXPECT_EQ(image.pixel(2, 0), grey);
  EXPECT_EQ(image.pixel(0, 1), grey);
  EXPECT_EQ(image.pixel(2, 1), qRgb(0xFF, 0, 0));
}

using RecolourTest = DialogTest;

TEST_F(RecolourTest, NoSilverLeftAndEveryOtherPixelUnchanged) {
  const QRgb face = form->palette().color(QPalette::Button).rgb();
  // With a silver button colour the replacement would change nothing and the check for leftover
  // silver would fail at the first replaced pixel, so the test stops here instead.
  ASSERT_NE(face, Silver);
  const struct {
    QLabel* label;
    // A fresh copy from the picture functions, which still has its silver, serves as the reference
    // for the recoloured pixmap in the label.
    QImage stored;
  } pictures[] = {{form->Image1, UpperLogo()}, {form->Image2, LowerLogo()}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.label->objectName().toStdString());
    const QImage shown = picture.label->pixmap().toImage();
    ASSERT_EQ(shown.size(), picture.stored.size());
    int replaced = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb before = picture.stored.pixel(x, y);
        const QRgb after = shown.pixel(x, y);
        ASSERT_NE(after, Silver) << x << "," << y;
        if (before == Silver) {
          ASSERT_EQ(after, face) << x << "," << y;
          ++replaced;
        } else {
          ASSERT_EQ(after, before) << x << "," << y;
        }
      }
    }
    // Without this, a reference picture that had no silver at all would pass the loop without
    // testing a replacement.
    EXPECT_GT(replaced, 0);
  }
}

}  // namespace
}  // namespace kup::ui::test
