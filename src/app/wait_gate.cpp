/*
 * Filters the input events of the whole application for as long as a WaitGate exists. The
 * constructor hooks it into the application object and the destructor takes it out, so the three
 * widgets must outlive it. eventFilter returns true to drop an event, the opposite sense of
 * LetThrough.
 */
#include "app/wait_gate.h"

#include <QApplication>
#include <QKeyEvent>

namespace qf::app {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

bool Within(const QWidget& area, const QWidget& target) { return &area == &target || area.isAncestorOf(&target); }

}  // namespace

WaitGate::WaitGate(QWidget& window, QWidget& stop_button, QWidget& log)
    : window_(window), stop_button_(stop_button), log_(log) {
  qApp->installEventFilter(this);
}

WaitGate::~WaitGate() { qApp->removeEventFilter(this); }

bool WaitGate::LetThrough(QWidget& target, QEvent& event) const {
  if (target.window() != &window_) return true;
  if (Within(stop_button_, target)) return true;
  // Comes before the log test, so in the log too Esc is the one key press that passes.
  if (event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride) {
    return static_cast<QKeyEvent&>(event).key() == Qt::Key_Escape;
  }
  // Reading the log: scrolling and selecting change nothing.
  return Within(log_, target) && event.type() != QEvent::Drop && event.type() != QEvent::KeyRelease;
}

bool WaitGate::eventFilter(QObject* watched, QEvent* event) {
  if (!IsUserInput(event->type())) return false;
  // Other input to non-widgets passes, because Qt hands it to the window object first and then to
  // the widget, where it is judged.
  if (!watched->isWidgetType()) return event->type() == QEvent::Shortcut;  // an action's shortcut
  return !LetThrough(*static_cast<QWidget*>(watched), *event);
}

}  // namespace qf::app
