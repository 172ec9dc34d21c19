#pragma once

#include <QObject>
#include <QWidget>

namespace qf::app {

// While a handler of the window runs (and its client may be in the middle of
// a command), the window still paints, shows tooltips and scrolls its log,
// but of the clicks and keys meant for it only those that stop the work get
// through: the stop button, Esc and closing. The rest are dropped, so that no
// second command is started on the same connection. Other windows (a
// question box, a dialog) get everything.
class WaitGate final : public QObject {
 public:
  WaitGate(QWidget& window, QWidget& stop_button, QWidget& log);
  ~WaitGate() override;
  WaitGate(const WaitGate&) = delete;
  WaitGate& operator=(const WaitGate&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool LetThrough(QWidget& target, QEvent& event) const;

  QWidget& window_;
  QWidget& stop_button_;
  QWidget& log_;
};

}  // namespace qf::app
