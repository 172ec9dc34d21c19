// MainForm: "Restore messages into this folder...". The run itself is
// restore::RestoreRun; the window shows its log lines and progress.
#include "app/main_form.h"
#include "app/window_export_observer.h"
#include "platform/scope_guard.h"
#include "restore/restore_run.h"

namespace qf::app {

void MainForm::miRestoreClick() {
  const std::string folder = imap_.CurrentMailbox().Name;
  // Without an open folder there is nowhere to restore to.
  if (folder.empty()) return;
  const MessageButton from = desktop_.ShowMessage(
      this, "Restore messages",
      "Restore into " + folder + " from a directory (message files or a Maildir)? Choose No to restore from an mbox file.",
      MessageIcon::Question, mbYes | mbNo | mbCancel);
  // Cancel must be dealt with first: below, every answer other than Yes leads to the mbox file
  // picker.
  if (from == mbCancel) return;
  const std::string source = from == mbYes ? desktop_.BrowseForFolder(this, "Restore messages from this directory")
                                           : desktop_.ChooseFile(this, "Restore messages from this mbox file");
  // A picker that was cancelled returns an empty path, and nothing has been changed yet.
  if (source.empty()) return;
  // FindSourceMessages puts its warnings here; they are logged before the run starts.
  std::vector<std::string> left_out;
  const std::vector<restore::SourceMessage> messages = restore::FindSourceMessages({source}, left_out);
  for (const std::string& warning : left_out) LogWarningText(warning);
  LogInfoText("Restoring " + restore::CountOfMessages(static_cast<std::int64_t>(messages.size())) + " from " + source +
              " into " + folder + ".");
  EnableConnectionGroup(false);
  EnableFolderGroup(false);
  // RequestStop copies exporting_ into stop_export_, so a restore has to count as an export for a
  // stop to be passed on. The old stop is cleared next, or one left from an earlier run would
  // still be set.
  exporting_ = true;
  stop_export_ = false;
  // Runs on a throw as well, so a failed restore doesn't leave the window marked as exporting. The
  // flag is cleared before the controls are updated.
  const platform::ScopeExit restore([&] {
    exporting_ = false;
    UpdateControlStates();
  });
  WindowExportObserver observer(*this);
  restore::RestoreRun run(imap_, observer, {.JournalDirectory = restore::DefaultJournalDirectory()});
  const restore::RestoreCounts counts = run.Run(folder, messages);
  LogInfoText(restore::FormatRestoreSummary(folder, counts, false));
  // The folder's count and size now include what was added.
  cbImapFoldersSelect();
}

}  // namespace qf::app
