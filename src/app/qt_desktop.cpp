#include "app/qt_desktop.h"

#include <QApplication>
#include <QMessageBox>

namespace qf::app {

Desktop::~Desktop() = default;

QtDesktop::~QtDesktop() {
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
}

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

MessageButton QtDesktop::ShowMessage(QWidget* parent, const std::string& caption,
                                     const std::string& text, MessageIcon icon, unsigned buttons) {
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, parent);
  const struct {
    MessageButton ours;
    QMessageBox::StandardButton qt;
  } kButtons[] = {{mbOK, QMessageBox::Ok},
                  {mbYes, QMessageBox::Yes},
                  {mbNo, QMessageBox::No},
                  {mbCancel, QMessageBox::Cancel}};
  for (const auto& b : kButtons) {
    if (buttons & b.ours) box.addButton(b.qt);
  }
  const int answer = box.exec();
  for (const auto& b : kButtons) {
    if (answer == b.qt) return b.ours;
  }
  return (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
}

void QtDesktop::SetCursor(CursorKind cursor) {
  if (cursor_overridden_) {
    QApplication::restoreOverrideCursor();
    cursor_overridden_ = false;
  }
  if (cursor == CursorKind::Default) return;
  QApplication::setOverrideCursor(cursor == CursorKind::Hourglass ? Qt::WaitCursor : Qt::BusyCursor);
  cursor_overridden_ = true;
}

void QtDesktop::ProcessEvents() { QApplication::processEvents(); }

}  // namespace qf::app
