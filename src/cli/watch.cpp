#include "cli/watch.h"

#include <algorithm>
#include <map>
#include <string>

#include "exporter/account_connection.h"
#include "exporter/format_text.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"

namespace qf::cli {
namespace {

using Status = imap::ImapClient::FolderStatus;

bool SameStatus(const Status& a, const Status& b) {
  return a.Messages == b.Messages && a.UIDNext == b.UIDNext && a.UIDValidity == b.UIDValidity;
}

// One round of the watch: waits for news and returns the folders to export.
class Watch {
 public:
  Watch(imap::ImapClient& client, const std::vector<exporter::FolderTarget>& targets, int interval_s)
      : client_(client), targets_(targets), interval_ms_(std::max(1, interval_s) * 1000) {}

  // The folders whose news came; empty when none came (or a stop did).
  std::vector<exporter::FolderTarget> Wait() {
    if (targets_.size() == 1 && client_.CanIdle()) {
      if (!client_.OpenMailbox(targets_.front().Folder, true)) return {};
      // What came while the last round exported is exported first.
      const imap::MailBox& box = client_.CurrentMailbox();
      if (Note(targets_.front().Folder, {static_cast<std::uint32_t>(box.MessageCount), box.UIDNext, box.UIDValidity})) {
        return targets_;
      }
      if (client_.Idle(kIdleRenewMs, [] { return platform::StopRequested(); })) return targets_;
      return {};
    }
    if (!platform::SleepUnlessStopped(interval_ms_)) return {};
    return Changed();
  }

 private:
  std::vector<exporter::FolderTarget> Changed() {
    std::vector<exporter::FolderTarget> changed;
    for (const exporter::FolderTarget& target : targets_) {
      Status status;
      if (client_.FetchFolderStatus(target.Folder, status) && Note(target.Folder, status)) changed.push_back(target);
    }
    return changed;
  }
  // Keeps the folder's counts; true when they changed since last seen.
  bool Note(const std::string& folder, const Status& status) {
    const auto seen = seen_.find(folder);
    const bool changed = seen == seen_.end() || !SameStatus(seen->second, status);
    seen_[folder] = status;
    return changed;
  }

  imap::ImapClient& client_;
  const std::vector<exporter::FolderTarget>& targets_;
  int interval_ms_;
  std::map<std::string, Status> seen_;
};

}  // namespace

void WatchFolders(imap::ImapClient& client, const std::vector<exporter::FolderTarget>& targets, int interval_s,
                  exporter::ExportObserver& observer, const WatchActions& actions) {
  Watch watch(client, targets, interval_s);
  observer.LogInfo(targets.size() == 1 && client.CanIdle()
                       ? "Watching folder " + targets.front().Folder + " for new mail (IDLE)."
                       : "Watching " + std::to_string(targets.size()) + " folders for new mail, every " +
                             std::to_string(std::max(1, interval_s)) + " s.");
  int retry_wait_ms = 1000;
  // Nothing is taken for seen: the first round exports what came since the
  // first export, and what came while the connection was away shows as a change.
  while (!platform::StopRequested()) {
    try {
      if (!client.Connected()) actions.SignIn();
      const std::vector<exporter::FolderTarget> changed = watch.Wait();
      retry_wait_ms = 1000;
      if (changed.empty() || platform::StopRequested()) continue;
      const exporter::FolderExportsResult result = actions.Export(changed);
      if (result.Total.Exported > 0 || result.Warnings > 0) actions.Report(result);
    } catch (const std::exception& e) {
      if (platform::StopRequested()) break;
      observer.LogWarning("The watch lost its connection (" + exporter::WithoutFullStops(e.what()) +
                          "); trying again in " + std::to_string(retry_wait_ms / 1000) + " s.");
      exporter::DisconnectQuietly(client, false);
      if (!platform::SleepUnlessStopped(retry_wait_ms)) break;
      retry_wait_ms = std::min(retry_wait_ms * 2, kLongestRetryWaitMs);
    }
  }
}

}  // namespace qf::cli
