/*
 * Paints small button images in code and turns them into Qt pixmaps and icons with transparent
 * backgrounds. Most pictures pass a drawing function to one of two helpers, which fill a magenta
 * canvas first and then paint the shape in given colours; two-state strips run the same function
 * again in greys. Transparency is applied later, by comparing pixels with the bottom-left one, so
 * every shape must leave that corner unpainted.
 */
#include "app/button_pictures.h"

#include <QPainter>
#include <QBitmap>
#include <QPixmap>
#include <functional>

namespace qf::app {
namespace {

constexpr int kSize = 16;
// Colour of the pixels that are not part of a picture.
const QColor kKeyColour(255, 0, 255);

using Draw = std::function<void(QPainter&, const QColor& ink, const QColor& fill)>;

// Draws the same shape twice: in its colours on the left, in greys on the right.
QImage MakeStrip(const Draw& draw, const QColor& ink, const QColor& fill) {
  QImage strip(2 * kSize, kSize, QImage::Format_RGB32);
  strip.fill(kKeyColour);
  QPainter painter(&strip);
  draw(painter, ink, fill);
  // Moves the origin 16 pixels right, so the second call uses the same coordinates. Nothing clips
  // the halves: a shape reaching past x = 15 would spill into the other one.
  painter.translate(kSize, 0);
  draw(painter, QColor(128, 128, 128), QColor(192, 192, 192));
  return strip;
}

// One 16 x 16 picture on the transparent colour.
QImage MakePicture(const Draw& draw, const QColor& ink, const QColor& fill) {
  QImage picture(kSize, kSize, QImage::Format_RGB32);
  picture.fill(kKeyColour);
  QPainter painter(&picture);
  draw(painter, ink, fill);
  return picture;
}

// Pixels exactly equal to the key become transparent, so a shape must not use the key colour, and
// a blended edge pixel would stay visible.
QPixmap MaskedPixmap(const QImage& image, QRgb key) {
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(key, Qt::MaskInColor)));
  return pixmap;
}

}  // namespace

QPixmap TransparentPixmap(const QImage& picture) {
  return MaskedPixmap(picture, picture.pixel(0, picture.height() - 1));
}

QIcon TwoStateIcon(const QImage& strip) {
  const int half = strip.width() / 2;
  // Read once from the whole strip and used for both halves; the right half's own corner is not
  // consulted.
  const QRgb key = strip.pixel(0, strip.height() - 1);
  QIcon icon;
  icon.addPixmap(MaskedPixmap(strip.copy(0, 0, half, strip.height()), key), QIcon::Normal);
  // With a disabled pixmap supplied, Qt shows the grey drawing instead of deriving a greyed
  // version from the normal one.
  icon.addPixmap(MaskedPixmap(strip.copy(half, 0, half, strip.height()), key), QIcon::Disabled);
  return icon;
}

QImage ConnectPicture() {
  return MakeStrip(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        // With a one-pixel pen the outline is one pixel larger than the given size: x runs from 2
        // to 9 and y from 5 to 11, so the prongs start on the right edge.
        p.drawRect(2, 5, 7, 6);            // plug body
        p.drawLine(9, 6, 13, 6);           // prongs
        p.drawLine(9, 10, 13, 10);
        p.drawLine(0, 8, 2, 8);            // cable
      },
      QColor(0, 64, 0), QColor(0, 176, 0));
}

QImage ExportPicture() {
  return MakeStrip(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        // The polygon closes itself; its tip at (7, 11) stays above the tray's floor at y = 14.
        p.drawPolygon(QPolygon({{6, 1}, {9, 1}, {9, 6}, {12, 6}, {7, 11}, {3, 6}, {6, 6}}));
        p.drawLine(1, 10, 1, 14);          // tray
        p.drawLine(1, 14, 14, 14);
        p.drawLine(14, 14, 14, 10);
      },
      QColor(0, 0, 128), QColor(64, 128, 255));
}

QImage DisconnectPicture() {
  return MakeStrip(
      [](QPainter& p, const QColor& ink, const QColor&) {
        // The three-pixel pen reaches one pixel beyond the end points, still inside the 16-pixel
        // half. There is no area to fill, so the fill colour goes unused.
        p.setPen(QPen(ink, 3));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
      },
      QColor(208, 0, 0), QColor(208, 0, 0));
}

QImage FolderActionsPicture() {
  return MakeStrip(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        p.drawPolygon(QPolygon({{6, 2}, {9, 2}, {9, 6}, {13, 6}, {13, 9}, {9, 9},
                                {9, 13}, {6, 13}, {6, 9}, {2, 9}, {2, 6}, {6, 6}}));
      },
      QColor(0, 96, 0), QColor(0, 192, 0));
}

QImage ExportDirPicture() {
  return MakePicture(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
        p.drawLine(2, 7, 13, 7);
      },
      QColor(128, 96, 0), QColor(255, 208, 64));
}

QImage PatternPicture() {
  return MakePicture(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        p.drawRect(3, 1, 10, 13);
        p.drawLine(5, 4, 11, 4);
        p.drawLine(5, 7, 9, 7);
        // A fixed red, not taken from ink or fill. It suits a single picture; in a strip it would
        // stay red in the grey half.
        p.setPen(QColor(208, 0, 0));
        p.drawLine(5, 10, 11, 10);
      },
      QColor(64, 64, 64), QColor(255, 255, 255));
}

QImage SkipDatePicture() {
  return MakePicture(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        p.drawRect(1, 2, 13, 12);
        // fillRect draws no outline, so the band covers x 2 to 13 and y 3 to 5, just inside the
        // frame.
        p.fillRect(2, 3, 12, 3, QColor(208, 0, 0));
        // Rows 8, 10 and 12 with columns 3, 5, 7, 9 and 11 give 15 separate dots.
        for (int y = 8; y <= 12; y += 2) {
          for (int x = 3; x <= 11; x += 2) p.drawPoint(x, y);
        }
      },
      QColor(64, 64, 64), QColor(255, 255, 255));
}

QImage ShowByIndexPicture() {
  return MakePicture(
      [](QPainter& p, const QColor& ink, const QColor& fill) {
        p.setPen(ink);
        p.setBrush(fill);
        p.drawRect(1, 3, 13, 9);
        // The two flap lines run down from the top corners and meet at neighbouring pixels, x = 7
        // and x = 8.
        p.drawLine(1, 3, 7, 8);
        p.drawLine(8, 8, 14, 3);
      },
      QColor(0, 0, 128), QColor(224, 232, 255));
}

QImage TwoPagesPicture() {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(kKeyColour);
  QPainter p(&image);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(QColor(240, 240, 240));
  p.drawRect(1, 1, 9, 11);
  // Drawn second so that its fill hides the overlapping corner of the first page; the text lines
  // lie wholly on this front page.
  p.drawRect(5, 3, 9, 11);
  p.drawLine(7, 6, 12, 6);
  p.drawLine(7, 8, 12, 8);
  p.drawLine(7, 10, 12, 10);
  return image;
}

}  // namespace qf::app
