// ExportRun: going on after a lost connection. The run signs in again, opens
// its folder, makes sure the UIDs still name the same messages (UIDVALIDITY)
// and goes on by UID with what it has not written yet.
#include <algorithm>

#include "exporter/export_run.h"
#include "exporter/reconnect_wait.h"

namespace qf::exporter {

bool ExportRun::Reconnect(int position) {
  if (!settings_.SignInAgain) return false;
  // A link that breaks again and again before anything more is done ends the run.
  if (++losses_since_progress_ > std::max(1, settings_.Retries)) {
    observer_.LogWarning(Format(locale_, "The connection was lost %d times without a message done in between (%s).",
                                losses_since_progress_, stop_reason_));
    return false;
  }
  const imap::MailBox folder = imap_.CurrentMailbox();
  for (int attempt = 0; attempt < settings_.Retries; ++attempt) {
    if (!WaitBeforeReconnect(observer_, locale_, stop_reason_, attempt, settings_.Retries, position)) return false;
    if (TryReconnect(folder)) return true;
    if (end_ != ExportEnd::kConnectionLost) return false;  // renumbered: no try can mend that
  }
  return false;
}

bool ExportRun::TryReconnect(const imap::MailBox& folder) {
  try {
    settings_.SignInAgain();
    if (!imap_.OpenMailbox(folder.Name)) {
      stop_reason_ = "folder " + folder.Name + " could not be opened again: " + imap_.LastReply().AnswerText();
      return false;
    }
  } catch (const std::exception& e) {
    stop_reason_ = WithoutFullStops(e.what());
    return false;
  }
  if (imap_.CurrentMailbox().UIDValidity != folder.UIDValidity) {
    end_ = ExportEnd::kStopped;
    observer_.LogWarning(Format(locale_,
                                "The server has renumbered folder %s while it was exported (its UIDVALIDITY changed), "
                                "so what is left cannot be told by UID: run the export again.",
                                folder.Name));
    return false;
  }
  ++counts_.Reconnects;
  end_ = ExportEnd::kFinished;
  Info("Connected again; the export goes on with the messages not yet written.");
  return true;
}

}  // namespace qf::exporter
