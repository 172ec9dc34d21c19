#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exporter/archive.h"
#include "exporter/date_filter.h"
#include "exporter/existing_messages.h"
#include "exporter/export_observer.h"
#include "exporter/export_pass.h"
#include "exporter/export_settings.h"
#include "exporter/export_state.h"
#include "exporter/export_summary.h"
#include "exporter/format_text.h"
#include "exporter/list_pass.h"
#include "exporter/message_store.h"
#include "exporter/output_file_names.h"
#include "exporter/reconnect_policy.h"
#include "exporter/run_report.h"
#include "exporter/session_sign_ins.h"
#include "imap/imap_client.h"
#include "message/message.h"

namespace qf::exporter {

// One export of the open folder into its archive: the list pass (ListPass)
// keeps the messages worth exporting, the export pass (ExportPass) fetches
// and writes them, and the reconnect policy (ReconnectPolicy) carries both
// over a lost connection. The run owns the archive while it goes: its lock,
// its state and its store. Works on an IMAP client with a folder selected;
// reports through an observer, and stops between messages when the observer
// asks.
class ExportRun {
 public:
  // While the run lives, the client fails message data over the size limit.
  ExportRun(imap::ImapClient& imap, ExportObserver& observer, LocaleFormats locale, ExportSettings settings,
            std::uint64_t seed, SessionSignIns sign_ins = {});
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  // Both passes into the open folder's archive below `root` (see Archive:
  // the root itself for message files of one folder, a place of the
  // folder's own when `several` folders go there or for a Maildir or an
  // mbox); returns the number of files written. With OnlyNew the archive's
  // state is read first and kept up to date as files are written. One run
  // writes into an archive at a time: the run holds its lock while it lists
  // and writes (from its creation, when it makes it), and throws
  // platform::DirectoryBusyError when another run keeps it past LockWaitMs.
  // With `announce`, "Exporting folder F into P." names the archive first.
  int Run(const std::string& root, bool several = false, bool announce = false);
  // True when the message is to be exported: without a filter always; with
  // one, when its date is later than the filter's by a whole millisecond.
  bool PassesDateFilter(const message::Message& record) const { return filter_.Passes(record); }

  // Messages left out with a warning in the last run (too large, no header,
  // failed fetch, no date under a filter).
  int Warnings() const { return report_.Warnings; }
  // True when the last run went through, its list pass read every header it
  // asked for and its export pass wrote every listed message.
  bool Complete() const { return report_.End == ExportEnd::kFinished && report_.Counts.Failed == 0; }
  ExportEnd End() const { return report_.End; }
  // Why the connection was lost, when it was.
  const std::string& StopReason() const { return report_.StopReason; }
  // What the last run did, with its time.
  const ExportCounts& Counts() const { return report_.Counts; }
  // The texts of its first warnings.
  const std::vector<std::string>& WarningTexts() const { return report_.WarningTexts; }
  // The path of the archive the last run wrote into; empty before one began.
  const std::string& ArchivePath() const { return archive_path_; }

 private:
  // Reads the archive's state, settles what a killed run left and finds the
  // files an earlier export without only-new left.
  void OpenState();
  // Takes the lock of an archive the run made; with OnlyNew the state is
  // read again, as another run may have written there meanwhile, and what it
  // holds leaves the list.
  std::vector<imap::MessageRef> LockNewArchive(const std::vector<imap::MessageRef>& listed);
  // The export pass into the archive Run found; nothing at all happens for an empty list.
  int ExportMessages(const std::vector<imap::MessageRef>& list);
  // Commits what was written and lets the archive go.
  void Close();
  // "user@host" of the client, as the archive records it.
  std::string Account() const;

  imap::ImapClient& imap_;
  ExportSettings settings_;
  SessionSignIns sign_ins_;
  FileNameBuilder names_;
  DateFilter filter_;
  RunReport report_;
  ReconnectPolicy reconnect_;
  ListPass list_pass_;
  ExportPass export_pass_;
  std::optional<Archive> archive_;      // while a run goes
  std::unique_ptr<ExportState> state_;  // with OnlyNew, while a run goes
  // With OnlyNew and no state for the folder: the files already there.
  std::optional<ExistingMessages> existing_;
  std::unique_ptr<MessageStore> store_;  // while the export pass writes
  std::string archive_path_;
  bool went_through_ = false;  // the last run returned, not thrown
  std::uint64_t client_size_limit_;      // the client's own, given back when the run ends
  bool client_internal_date_;
};

}  // namespace qf::exporter
