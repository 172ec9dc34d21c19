#pragma once

#include <deque>
#include <functional>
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
  void SetCursor(app::CursorKind cursor) override;
  void ProcessEvents() override;

  // Answers for the next boxes; a box without a queued answer gets OK, or No.
  std::deque<app::MessageButton> answers;
  std::vector<Box> boxes;
  std::vector<app::CursorKind> cursors;
  int processed_events = 0;
  // Runs each time pending events are processed, as a user's click would
  // arrive between two steps of a long operation.
  std::function<void()> on_process_events;
};

}  // namespace qf::test
