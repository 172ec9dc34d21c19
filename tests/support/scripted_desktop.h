#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"

namespace qf::test {

// A desktop for GUI tests: message boxes are recorded and answered from a
// queue, cursor changes are recorded, and pending events are processed as the
// real desktop does.
class ScriptedDesktop final : public app::Desktop {
 public:
  struct Box {
    std::string caption;
    std::string text;
    app::MessageIcon icon;
    unsigned buttons;
  };

  app::MessageButton ShowMessage(QWidget* parent, const std::string& caption,
                                 const std::string& text, app::MessageIcon icon,
                                 unsigned buttons) override;
  bool InputQuery(QWidget* parent, const std::string& caption, const std::string& prompt,
                  std::string& text) override;
  bool ChooseFolders(QWidget* parent, const std::string& caption, const std::vector<std::string>& names,
                     std::vector<bool>& ticked) override;
  std::string BrowseForFolder(QWidget* parent, const std::string& prompt) override;
  // Takes the next of `folders` too (empty: Cancel).
  std::string ChooseFile(QWidget* parent, const std::string& caption) override;
  // Records the choice shown and takes the next of `sign_ins` (nothing: Cancel).
  bool ChooseSignIn(QWidget* parent, std::string& token_command) override;
  bool OpenWithAssociatedProgram(const std::string& path) override;
  void SetCursor(app::CursorKind cursor) override;
  void ProcessEvents() override;
  // Counts, and ends the event loop as the program's desktop does.
  void Quit() override;
  int quits = 0;

  // Answers for the next boxes; a box without a queued answer gets OK, or No.
  std::deque<app::MessageButton> answers;
  // Boxes run an event loop of their own for a moment, as real ones do.
  bool modal_boxes = false;
  std::vector<Box> boxes;
  // Input dialogs shown, and the texts typed into the next ones (nothing: Cancel;
  // a dialog without a queued answer is cancelled).
  struct Input {
    std::string caption;
    std::string prompt;
    std::string text;
  };
  std::vector<Input> inputs;
  std::deque<std::optional<std::string>> typed;
  // Folder dialogs shown (their prompts) and the folders picked in the next ones
  // (empty: Cancel).
  std::vector<std::string> folder_prompts;
  // Folder choices shown (the names and how they were ticked), and the
  // choices made in the next ones (nothing: Cancel; an entry-less queue: OK
  // as shown).
  struct Choice {
    std::vector<std::string> names;
    std::vector<bool> ticked;
  };
  std::vector<Choice> choices;
  std::deque<std::optional<std::vector<bool>>> chosen;
  std::deque<std::string> folders;
  // The token commands the sign-in dialogs showed, and what the next ones
  // give (an empty text: the password; nothing: Cancel).
  std::vector<std::string> sign_ins_shown;
  std::deque<std::optional<std::string>> sign_ins;
  // Files opened with their associated program, and whether that works.
  std::vector<std::string> opened;
  bool can_open = true;
  std::vector<app::CursorKind> cursors;
  int processed_events = 0;
  // Runs each time pending events are processed, as a user's click would
  // arrive between two steps of a long operation.
  std::function<void()> on_process_events;
};

}  // namespace qf::test
