// ExportRun: going on after a lost connection. The run signs in again, opens
// its folder, makes sure the UIDs still name the same messages (UIDVALIDITY)
// and goes on by UID with what it has not written yet.
#include <algorithm>
#include <chrono>
#include <thread>

#include "exporter/export_run.h"

namespace qf::exporter {
namespace {

// Seconds to wait before each try: 1, 5, then 15.
int DelayBefore(int attempt) {
  static constexpr int kDelays[] = {1, 5, 15};
  return kDelays[std::min(attempt, 2)];
}

}  // namespace

bool ExportRun::Reconnect(int position) {
  if (!settings_.SignInAgain) return false;
  const imap::MailBox folder = imap_.CurrentMailbox();
  for (int attempt = 0; attempt < settings_.Retries; ++attempt) {
    const int delay = DelayBefore(attempt);
    observer_.LogWarning(Format(locale_, "The connection was lost (%s); connecting again in %d s (try %d of %d).",
                                stop_reason_, delay, attempt + 1, settings_.Retries));
    if (!PauseUnlessStopped(delay, position)) return false;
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

bool ExportRun::PauseUnlessStopped(int seconds, int position) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (observer_.StopRequested()) return false;
    observer_.StepProgress(position);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !observer_.StopRequested();
}

}  // namespace qf::exporter
