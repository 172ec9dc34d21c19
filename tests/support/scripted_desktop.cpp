/*
 * Stands in for the user in GUI tests. Each dialog method first records what it was shown, then
 * takes the front entry of its answer queue, so tests fill the queues beforehand and inspect the
 * records afterwards. An empty queue has a fixed result that differs by dialog. Event processing
 * and quitting still reach Qt, so timers and nested loops behave as they do in the program.
 */
#include <QThread>
#include <QCoreApplication>
#include "scripted_desktop.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace qf::test {

app::MessageButton ScriptedDesktop::ShowMessage(QWidget*, const std::string& caption,
                                                const std::string& text, app::MessageIcon icon,
                                                unsigned buttons) {
  boxes.push_back({caption, text, icon, buttons});
  if (modal_boxes) {
    // As a real box does: an event loop of its own until the user answers.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // Taken only after the nested loop, so an event handled during it can still queue the answer for
  // this box.
  if (!answers.empty()) {
    const app::MessageButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (buttons & app::mbOK) ? app::mbOK : app::mbNo;
}

bool ScriptedDesktop::InputQuery(QWidget*, const std::string& caption, const std::string& prompt,
                                 std::string& text) {
  // Recorded before `text` is overwritten, so the entry keeps the text the dialog opened with.
  inputs.push_back({caption, prompt, text});
  if (typed.empty()) return false;
  const std::optional<std::string> answer = typed.front();
  typed.pop_front();
  if (!answer) return false;
  text = *answer;
  return true;
}

bool ScriptedDesktop::ChooseFolders(QWidget*, const std::string&, const std::vector<std::string>& names,
                                    std::vector<bool>& ticked) {
  choices.push_back({names, ticked});
  // Unlike InputQuery, an empty queue accepts here and leaves the ticks as they were; cancelling
  // takes a queued nullopt.
  if (chosen.empty()) return true;
  const std::optional<std::vector<bool>> answer = chosen.front();
  chosen.pop_front();
  if (!answer) return false;
  ticked = *answer;
  return true;
}

std::string ScriptedDesktop::BrowseForFolder(QWidget*, const std::string& prompt) {
  folder_prompts.push_back(prompt);
  if (folders.empty()) return {};
  std::string folder = folders.front();
  folders.pop_front();
  return folder;
}

std::string ScriptedDesktop::ChooseFile(QWidget* parent, const std::string& caption) {
  // Shares the prompt record and the `folders` queue with BrowseForFolder, so a test using both
  // must queue the answers in the order the dialogs appear.
  return BrowseForFolder(parent, caption);
}

bool ScriptedDesktop::ChooseSignIn(QWidget*, std::string& token_command) {
  sign_ins_shown.push_back(token_command);
  if (sign_ins.empty()) return false;
  const std::optional<std::string> answer = sign_ins.front();
  sign_ins.pop_front();
  if (!answer) return false;
  token_command = *answer;
  return true;
}

bool ScriptedDesktop::OpenWithAssociatedProgram(const std::string& path) {
  opened.push_back(path);
  return can_open;
}

void ScriptedDesktop::SetCursor(app::CursorKind cursor) { cursors.push_back(cursor); }

void ScriptedDesktop::ProcessEvents() {
  ++processed_events;
  QApplication::processEvents();
  // Runs after Qt's pending events, with the counter already including this call, so a hook can
  // act on the nth one.
  if (on_process_events) on_process_events();
}

}  // namespace qf::test

namespace qf::test {

void ScriptedDesktop::Quit() {
  ++quits;
  // Only a running loop is ended: asked with none, Qt would end every later
  // dialog's loop at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

}  // namespace qf::test
