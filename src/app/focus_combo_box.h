#pragma once

#include <QComboBox>

namespace qf::app {

// A drop-down that shows when it has the keyboard focus: the window's style
// draws no focus mark on a drop-down list, so a frame in the highlight colour
// is drawn inside its border.
class FocusComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qf::app
