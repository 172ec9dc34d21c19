#include "scripted_desktop.h"

#include <QApplication>

namespace qf::test {

app::MessageButton ScriptedDesktop::ShowMessage(QWidget*, const std::string& caption,
                                                const std::string& text, app::MessageIcon icon,
                                                unsigned buttons) {
  boxes.push_back({caption, text, icon, buttons});
  if (!answers.empty()) {
    const app::MessageButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (buttons & app::mbOK) ? app::mbOK : app::mbNo;
}

void ScriptedDesktop::SetCursor(app::CursorKind cursor) { cursors.push_back(cursor); }

void ScriptedDesktop::ProcessEvents() {
  ++processed_events;
  QApplication::processEvents();
  if (on_process_events) on_process_events();
}

}  // namespace qf::test
