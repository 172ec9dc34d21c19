/*
 * Builds a button picture with a coloured and a grey half from one 16 x 16 image.
 * MakeTwoStateGlyph drives the helpers in a fixed order, because greying works on the whole strip
 * and the left half has to be copied again afterwards.
 */
#include "app/two_state_glyph.h"

#include <QPainter>
#include <cmath>
#include <vector>

namespace qf::app {
namespace {

constexpr int kSize = 16;

int GreyLevel(QRgb colour) {
  // long double is the x87 80-bit format here: the weights are the extended
  // values nearest to 0.3, 0.6 and 0.1, and each step rounds to nearest.
  const long double red = qRed(colour);
  const long double green = qGreen(colour);
  const long double blue = qBlue(colour);
  // The weights add up to 1, so the result stays within 0 to 255: (100, 50, 20) gives 30 + 30 + 2
  // = 62.
  const long double grey = (0.3L * red + 0.6L * green) + 0.1L * blue;
  return static_cast<int>(std::nearbyint(grey));  // the default rounding: ties to even
}

void CopyInto(QImage& target, const QImage& source, int left) {
  QPainter painter(&target);
  // Overwrites the pixels instead of blending with those already there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(left, 0, source, 0, 0, kSize, kSize);
}

}  // namespace

void GreyBitmap(QImage& picture) {
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      const int grey = GreyLevel(picture.pixel(x, y));
      picture.setPixel(x, y, qRgb(grey, grey, grey));
    }
  }
}

void FloodFill(QImage& picture, int x, int y, QRgb colour) {
  const QRgb old = picture.pixel(x, y);
  if (old == colour) return;
  std::vector<QPoint> pending{{x, y}};
  while (!pending.empty()) {
    const QPoint p = pending.back();
    pending.pop_back();
    // Neighbours are pushed untested, so points outside the picture and pixels painted meanwhile
    // are dropped here.
    if (!picture.valid(p) || picture.pixel(p) != old) continue;
    picture.setPixel(p, colour);
    pending.insert(pending.end(), {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}});
  }
}

void MakeTwoStateGlyph(const QImage& source, QImage& target) {
  target = QImage(2 * kSize, kSize, QImage::Format_RGB32);
  CopyInto(target, source, 0);
  CopyInto(target, source, kSize);
  GreyBitmap(target);
  CopyInto(target, source, 0);
  // An RGB32 image reads back with full alpha; without it here, FloodFill could repaint pixels
  // that still look old, without end.
  const QRgb fill = source.pixel(0, kSize - 1) | 0xFF000000u;
  FloodFill(target, 16, 15, fill);
  FloodFill(target, 16, 0, fill);
  FloodFill(target, 31, 0, fill);
}

}  // namespace qf::app
