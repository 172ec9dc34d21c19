#pragma once

#include <string>

class QWidget;

namespace qf::app {

enum class CursorKind { Default, Hourglass, WorkingInBackground };
enum class MessageIcon { Information, Warning, Error, Question };

// Buttons of a message box; a box shows a combination, its answer is one of them.
enum MessageButton : unsigned { mbOK = 1, mbYes = 2, mbNo = 4, mbCancel = 8 };

// Everything modal or outside the window: message boxes, the mouse cursor and
// processing of pending events. The program uses the Qt implementation; tests
// use a scripted one that answers boxes and records what was shown.
class Desktop {
 public:
  virtual ~Desktop();
  // Shows a modal message box and returns the button that closed it.
  virtual MessageButton ShowMessage(QWidget* parent, const std::string& caption,
                                    const std::string& text, MessageIcon icon,
                                    unsigned buttons) = 0;
  virtual void SetCursor(CursorKind cursor) = 0;
  // Handles every pending window event (repaints, clicks, keys), then returns.
  virtual void ProcessEvents() = 0;
};

}  // namespace qf::app
