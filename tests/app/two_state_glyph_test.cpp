// Greyed shortcut pictures, pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>

#include "app/two_state_glyph.h"

namespace qf::app {
namespace {

const QRgb kMagenta = qRgb(255, 0, 255);

int Grey(QRgb colour) {
  QImage one(1, 1, QImage::Format_RGB32);
  one.setPixel(0, 0, colour);
  GreyBitmap(one);
  const QRgb grey = one.pixel(0, 0);
  EXPECT_TRUE(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
  return qRed(grey);
}

TEST(TwoStateGlyphTest, GreyIsThreeSixOneTenthsRoundedToEven) {
  const struct {
    QRgb colour;
    int grey;
  } cases[] = {
      {qRgb(255, 0, 0), 76},     // 76.5, a tie: down to the even 76
      {qRgb(0, 255, 0), 153},    {qRgb(0, 0, 255), 26},  // 25.5: up to 26
      {kMagenta, 102},           {qRgb(255, 255, 255), 255}, {qRgb(0, 0, 0), 0},
      {qRgb(5, 0, 0), 2},        // 1.5
      {qRgb(15, 0, 0), 4},       // 4.5
      {qRgb(0, 0, 5), 0},        // 0.5
      {qRgb(0, 0, 15), 2},       // 1.5
      {qRgb(10, 20, 30), 18},    // 3 + 12 + 3
      {qRgb(128, 128, 128), 128},
  };
  for (const auto& c : cases) EXPECT_EQ(Grey(c.colour), c.grey) << std::hex << c.colour;
}

// A 16 x 16 picture on magenta: a red square outline from (4,4) to (11,11)
// around a magenta inside, a blue corner line that closes off the three
// pixels at the bottom-right, and a green pixel at the top-left corner.
QImage Source() {
  QImage source(16, 16, QImage::Format_RGB32);
  source.fill(kMagenta);
  for (int i = 4; i <= 11; ++i) {
    for (const QPoint p : {QPoint(i, 4), QPoint(i, 11), QPoint(4, i), QPoint(11, i)}) source.setPixel(p, qRgb(255, 0, 0));
  }
  for (int i = 13; i <= 15; ++i) {
    source.setPixel(13, i, qRgb(0, 0, 255));
    source.setPixel(i, 13, qRgb(0, 0, 255));
  }
  source.setPixel(0, 0, qRgb(0, 255, 0));
  return source;
}

// The grey half as worked out by hand: M magenta again (the background that
// the three fills reach, and the green corner pixel, whose own grey area the
// top-left fill paints), r red's grey 76, b blue's grey 26, g magenta's grey
// 102 where no fill reaches (inside the square, the closed-off bottom-right).
const char* const kGreyHalf[16] = {
    "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM",
    "MMMMrrrrrrrrMMMM", "MMMMrggggggrMMMM", "MMMMrggggggrMMMM", "MMMMrggggggrMMMM",
    "MMMMrggggggrMMMM", "MMMMrggggggrMMMM", "MMMMrggggggrMMMM", "MMMMrrrrrrrrMMMM",
    "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMbbb", "MMMMMMMMMMMMMbgg", "MMMMMMMMMMMMMbgg",
};

QRgb Expected(char code) {
  switch (code) {
    case 'M': return kMagenta;
    case 'r': return qRgb(76, 76, 76);
    case 'b': return qRgb(26, 26, 26);
    default: return qRgb(102, 102, 102);
  }
}

TEST(TwoStateGlyphTest, GreyHalfGetsItsBackgroundBackFromThreeCorners) {
  const QImage source = Source();
  QImage strip;
  MakeTwoStateGlyph(source, strip);
  ASSERT_EQ(strip.size(), QSize(32, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(strip.pixel(x, y), source.pixel(x, y)) << "colour half at " << x << "," << y;
      EXPECT_EQ(strip.pixel(16 + x, y), Expected(kGreyHalf[y][x])) << "grey half at " << x << "," << y;
    }
  }
}

TEST(TwoStateGlyphTest, FloodFillStopsAtOtherColoursAndIgnoresItsOwnColour) {
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(qRgb(1, 1, 1));
  picture.setPixel(1, 0, qRgb(9, 9, 9));
  picture.setPixel(1, 1, qRgb(9, 9, 9));
  picture.setPixel(0, 2, qRgb(9, 9, 9));
  FloodFill(picture, 0, 0, qRgb(5, 5, 5));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(5, 5, 5));
  EXPECT_EQ(picture.pixel(0, 1), qRgb(5, 5, 5));
  EXPECT_EQ(picture.pixel(1, 2), qRgb(1, 1, 1)) << "diagonal neighbours are not connected";
  FloodFill(picture, 3, 2, qRgb(1, 1, 1));  // its own colour: nothing to do
  EXPECT_EQ(picture.pixel(3, 2), qRgb(1, 1, 1));
}

}  // namespace
}  // namespace qf::app
