/*
 * Brings a run back after a lost connection and decides when to give up. Reconnect checks the
 * budget of losses, waits before each try and lets TryReconnect sign in, open the folder again and
 * compare UIDVALIDITY. Both work on the shared report, whose End tells the loop whether another
 * try makes sense.
 */
#include "exporter/reconnect_policy.h"

#include <algorithm>

#include "exporter/reconnect_wait.h"

namespace qf::exporter {

void ReconnectPolicy::Reset() {
  breaks_.clear();
  losses_since_progress_ = 0;
}

bool ReconnectPolicy::Reconnect(int position) {
  if (!sign_in_again_) return false;
  // With 3 retries, the fourth loss without Progress in between ends the run. With 0 retries a
  // first loss passes this check, but the loop below makes no try and the result is still false.
  if (++losses_since_progress_ > std::max(1, retries_)) {
    report_.Observer().LogWarning(Format(report_.Locale(),
                                         "The connection was lost %d times without a message done in between (%s).",
                                         losses_since_progress_, report_.StopReason));
    return false;
  }
  // A copy from before the new sign-in: TryReconnect needs the old UIDVALIDITY to compare with the
  // one the reopened folder reports.
  const imap::MailBox folder = imap_.CurrentMailbox();
  // Relies on End being kConnectionLost on entry; a failed try that leaves it so is followed by
  // the next one.
  for (int attempt = 0; attempt < retries_; ++attempt) {
    if (!WaitBeforeReconnect(report_.Observer(), report_.Locale(), report_.StopReason, attempt, retries_, position)) {
      return false;
    }
    if (TryReconnect(folder)) return true;
    if (report_.End != ExportEnd::kConnectionLost) return false;  // renumbered: no try can mend that
  }
  return false;
}

bool ReconnectPolicy::TryReconnect(const imap::MailBox& folder) {
  try {
    sign_in_again_();
    if (!imap_.OpenMailbox(folder.Name)) {
      report_.StopReason = "folder " + folder.Name + " could not be opened again: " + imap_.LastReply().AnswerText();
      return false;
    }
  } catch (const std::exception& e) {
    report_.StopReason = WithoutFullStops(e.what());
    return false;
  }
  if (imap_.CurrentMailbox().UIDValidity != folder.UIDValidity) {
    report_.End = ExportEnd::kStopped;
    report_.Observer().LogWarning(
        Format(report_.Locale(),
               "The server has renumbered folder %s while it was exported (its UIDVALIDITY changed), so what is left "
               "cannot be told by UID: run the export again.",
               folder.Name));
    return false;
  }
  ++report_.Counts.Reconnects;
  report_.End = ExportEnd::kFinished;
  report_.Info("Connected again; the export goes on with the messages not yet written.");
  return true;
}

// `left` must not be empty. Counts are kept by UID and outlast Progress; only Reset clears them.
bool ReconnectPolicy::GiveUpBreakingMessage(std::vector<imap::MessageRef>& left) {
  // The message in hand when the link broke: the first the batch did not
  // handle, as answers come in the order asked.
  const imap::MessageRef m = left.front();
  if (++breaks_[m.UID] < kBreaksPerMessage) return false;
  report_.MessageFailed(m.Index,
                        "its transfer broke the connection twice (" + report_.StopReason + "); it was left out");
  left.erase(left.begin());
  return true;
}

}  // namespace qf::exporter
