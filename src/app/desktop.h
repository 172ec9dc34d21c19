#pragma once

#include <string>
#include <vector>

class QWidget;

namespace qf::app {

enum class CursorKind { Default, Hourglass, WorkingInBackground };
enum class MessageIcon { Information, Warning, Error, Question };

// Buttons of a message box; a box shows a combination, its answer is one of them.
enum MessageButton : unsigned { mbOK = 1, mbYes = 2, mbNo = 4, mbCancel = 8 };

// Everything modal or outside the window: message boxes, the input and
// folder dialogs, opening files, the mouse cursor and processing of pending
// events. The program uses the Qt implementation; tests
// use a scripted one that answers boxes and records what was shown.
class Desktop {
 public:
  virtual ~Desktop();
  // Shows a modal message box and returns the button that closed it.
  virtual MessageButton ShowMessage(QWidget* parent, const std::string& caption,
                                    const std::string& text, MessageIcon icon,
                                    unsigned buttons) = 0;
  // The input dialog: a caption, a word-wrapped prompt, one box holding `text`
  // (selected as a whole, at most 255 characters), OK (the default) and
  // Cancel. On OK returns true with the box's text in `text`.
  virtual bool InputQuery(QWidget* parent, const std::string& caption, const std::string& prompt,
                          std::string& text) = 0;
  // A dialog listing `names`, each with a tick box (`ticked` gives the first
  // state), OK (the default) and Cancel. On OK returns true with `ticked`
  // holding the user's choice.
  virtual bool ChooseFolders(QWidget* parent, const std::string& caption, const std::vector<std::string>& names,
                             std::vector<bool>& ticked) = 0;
  // The folder-browse dialog with `prompt` above the tree; the chosen folder's
  // full path, or empty on Cancel.
  virtual std::string BrowseForFolder(QWidget* parent, const std::string& prompt) = 0;
  // How the account signs in: with the password, or with an OAuth 2.0 token
  // that a helper command prints (`token_command` holds it; empty: the
  // password). On OK returns true with the choice in `token_command`.
  virtual bool ChooseSignIn(QWidget* parent, std::string& token_command) = 0;
  // The open-file dialog; the chosen file's full path, or empty on Cancel.
  virtual std::string ChooseFile(QWidget* parent, const std::string& caption) = 0;
  // Opens a file with the program the desktop associates with it; false when
  // there is none or it could not be started.
  virtual bool OpenWithAssociatedProgram(const std::string& path) = 0;
  virtual void SetCursor(CursorKind cursor) = 0;
  // Handles every pending window event (repaints, clicks, keys), then returns.
  virtual void ProcessEvents() = 0;
  // Ends the program's event loop (the window closed while a handler ran).
  virtual void Quit() = 0;
};

}  // namespace qf::app
