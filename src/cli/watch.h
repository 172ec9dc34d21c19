#pragma once

#include <functional>
#include <vector>

#include "exporter/export_observer.h"
#include "exporter/folder_exports.h"
#include "imap/imap_client.h"

namespace qf::cli {

// What the watch does each round, given by the command.
struct WatchActions {
  // Connects and signs in again (after a lost connection).
  std::function<void()> SignIn;
  // Exports the folders (only what is new) and returns what it did.
  std::function<exporter::FolderExportsResult(const std::vector<exporter::FolderTarget>&)> Export;
  // Tells what a round that exported something did.
  std::function<void(const exporter::FolderExportsResult&)> Report;
};

// Longest wait in IDLE before it is renewed (servers end it after 30 minutes).
inline constexpr int kIdleRenewMs = 28 * 60 * 1000;
// Longest wait before a lost connection is tried again.
inline constexpr int kLongestRetryWaitMs = 5 * 60 * 1000;

// Stays connected after the first export and exports what arrives, until a
// stop (SIGINT, SIGTERM): one folder on a server with IDLE is waited on
// there; otherwise every folder's STATUS is asked every `interval_s`
// seconds, and a folder whose counts changed is exported. A lost connection
// is tried again for ever, after 1 s, then twice as long each time up to
// 5 minutes, each try in the log. Returns when stopped.
void WatchFolders(imap::ImapClient& client, const std::vector<exporter::FolderTarget>& targets, int interval_s,
                  exporter::ExportObserver& observer, const WatchActions& actions);

}  // namespace qf::cli
