#pragma once

#include <QImage>

namespace qf::app {

// Turns every pixel of `picture` grey: 0.3 red + 0.6 green + 0.1 blue in
// extended precision, rounded to the nearest whole number, ties to even.
void GreyBitmap(QImage& picture);

// Paints the 4-connected area of pixels that have the colour of (x, y) in
// `colour`.
void FloodFill(QImage& picture, int x, int y, QRgb colour);

// Makes `target` a 32 x 16 strip from a 16 x 16 `source`: the source on the
// left, its grey form on the right, where the background touching the grey
// half's bottom-left, top-left and top-right corners gets back the source's
// transparent colour (its bottom-left pixel).
void MakeTwoStateGlyph(const QImage& source, QImage& target);

}  // namespace qf::app
