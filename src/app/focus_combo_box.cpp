/*
 * Lets the stock drop-down paint itself first, then draws a one-pixel frame over it while it has
 * the focus.
 */
#include "app/focus_combo_box.h"

#include <QPainter>
#include <QPen>

namespace qf::app {

void FocusComboBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

}  // namespace qf::app
