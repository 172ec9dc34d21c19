/*
 * Puts what the program needs from a desktop (messages, questions, file and folder choosers,
 * sign-in, cursor, event loop) behind the Desktop interface, with Qt as the provider. Callers pass
 * a parent widget for the dialogs.
 */
#pragma once

#include "app/desktop.h"

namespace qf::app {

// The desktop as Qt provides it.
class QtDesktop final : public Desktop {
 public:
  ~QtDesktop() override;
  MessageButton ShowMessage(QWidget* parent, const std::string& caption, const std::string& text,
                            MessageIcon icon, unsigned buttons) override;
  bool InputQuery(QWidget* parent, const std::string& caption, const std::string& prompt,
                  std::string& text) override;
  // The ticks travel both ways through `ticked`, a reference that the caller owns.
  bool ChooseFolders(QWidget* parent, const std::string& caption, const std::vector<std::string>& names,
                     std::vector<bool>& ticked) override;
  std::string BrowseForFolder(QWidget* parent, const std::string& prompt) override;
  std::string ChooseFile(QWidget* parent, const std::string& caption) override;
  bool ChooseSignIn(QWidget* parent, std::string& token_command) override;
  bool OpenWithAssociatedProgram(const std::string& path) override;
  void SetCursor(CursorKind cursor) override;
  void ProcessEvents() override;
  void Quit() override;

 private:
  // Carried from one SetCursor call to the next; starts with no override.
  bool cursor_overridden_ = false;
};

}  // namespace qf::app
