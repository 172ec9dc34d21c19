#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exporter/archive.h"
#include "exporter/export_observer.h"
#include "exporter/existing_messages.h"
#include "exporter/export_state.h"
#include "exporter/export_summary.h"
#include "exporter/format_text.h"
#include "exporter/message_prefetch.h"
#include "exporter/message_store.h"
#include "exporter/output_file_names.h"
#include "exporter/size_limit.h"
#include "imap/imap_client.h"
#include "message/message.h"
#include "message_file/message_writer.h"
#include "platform/directory_lock.h"
#include "platform/stream.h"
#include "platform/tls_socket_handler.h"

namespace qf::exporter {

// What a run is told besides the folder and the directory.
struct ExportSettings {
  std::string FileNamePattern = "%INDEX%.eml";
  platform::DateTime SkipPriorToDate = 0;  // 0: no filter
  // How files are laid out: as the messages themselves, or in message-file form.
  message_file::FileForm Form = message_file::FileForm::kMessage;
  // Message files, a Maildir or an mbox file.
  ArchiveFormat Format = ArchiveFormat::kEml;
  // Each message written exactly as the server sends it: no parse, no re-encoding.
  bool ExactCopy = false;
  // Leave out what the export directory has had before from this folder (by
  // UID, in its state file) and record what is written.
  bool OnlyNew = false;
  // How many messages one FETCH asks for: in the list pass (size, UID and
  // header) and in the export pass (whole messages). Between two FETCHes the
  // owner handles its events and may stop the run; within one, only
  // ShowProgress is called. 1 asks one message at a time.
  int MessagesPerListFetch = 200;
  int MessagesPerFetch = 512;
  // Messages larger than this are left out with a warning; 0: no limit.
  std::int64_t MaxMessageSize = ExportSizeLimit;
  // How long a run waits for another run into the same directory to end.
  int LockWaitMs = platform::DirectoryLock::kDefaultWaitMs;
  // Signs in again after the connection was lost (a token helper runs again);
  // empty: a lost connection ends the run. It is tried Retries times, after
  // 1, 5 and then 15 seconds.
  std::function<void()> SignInAgain{};
  int Retries = 3;
  // Sessions of their own that fetch a large export pass ahead of the writer
  // (read-only: used only when messages are left unread): how one is signed
  // in (on its own thread), and how many; none without a sign-in.
  std::function<void(imap::ImapClient&, platform::TlsSocketHandler&)> PrefetchSignIn{};
  int PrefetchSessions = 0;
};

// The legend of the export pass's progress (the list pass has its own).
inline constexpr const char* kExportPassLegend = "Exporting messages...";

// How a run ended.
enum class ExportEnd {
  kFinished,        // both passes went through (messages may have been left out)
  kStopped,         // the owner asked it to stop (Disconnect, closing, a signal)
  kConnectionLost,  // the connection ended under it; StopReason() says why
};

// One export of the open folder: a list pass that asks every message's UID
// and size (and its Date field under a date filter) and keeps those worth
// exporting, then an export pass that fetches each kept message whole and
// writes it into the store of the chosen format. Works on
// an IMAP client with a folder selected; reports through an observer, and
// stops between messages when the observer asks.
class ExportRun {
 public:
  // While the run lives, the client fails message data over the size limit.
  ExportRun(imap::ImapClient& imap, ExportObserver& observer, LocaleFormats locale, ExportSettings settings,
            std::uint64_t seed);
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
  // The list pass: the messages worth exporting, with the UIDs the export
  // pass asks for them by. An error (a lost connection, say) ends it and is
  // thrown; a stop ends it with an empty list.
  std::vector<imap::MessageRef> ListMessagesToExport();
  // The export pass into the archive Run found; returns the number of files
  // written. Nothing at all happens for an empty list.
  int ExportMessages(const std::vector<imap::MessageRef>& list);
  // True when the message is to be exported: without a filter always; with
  // one, when its date is later than the filter's by a whole millisecond.
  bool PassesDateFilter(const message::Message& record) const;
  // Writes the record as a message file named `name` (or "name (2)", ...) in
  // `directory`, dated (modification time) as the message was sent; returns
  // its path. The file is written under a temporary name and named only when
  // complete, so an error or a crash never leaves a partial file under a real name.
  std::string WriteMessageFile(const std::string& directory, const std::string& name, message::Message& record);

  // Messages left out with a warning in the last run (too large, no header,
  // failed fetch, no date under a filter).
  int Warnings() const { return warnings_; }
  // True when the last run went through, its list pass read every header it
  // asked for and its export pass wrote every listed message.
  bool Complete() const { return end_ == ExportEnd::kFinished && counts_.Failed == 0; }
  ExportEnd End() const { return end_; }
  // Why the connection was lost, when it was.
  const std::string& StopReason() const { return stop_reason_; }
  // What the last run did, with its time.
  const ExportCounts& Counts() const { return counts_; }

 private:
  template <typename... Args>
  void Info(const char* format, const Args&... args) {
    observer_.LogInfo(Format(locale_, format, args...));
  }
  template <typename... Args>
  void Warn(const char* format, const Args&... args) {
    ++warnings_;
    observer_.LogWarning(Format(locale_, format, args...));
  }
  bool HasFilter() const;
  void OpenState();
  // Takes the lock of an archive the run made; with OnlyNew the state is
  // read again, as another run may have written there meanwhile, and what it
  // holds leaves the list.
  std::vector<imap::MessageRef> LockNewArchive(const std::vector<imap::MessageRef>& listed);
  // "user@host" of the client, as the archive records it.
  std::string Account() const;
  void ListMessage(const imap::ListedMessage& message, std::vector<imap::MessageRef>& list);
  // Sorts the list by UID and keeps one message of each, with a warning
  // when two messages (not one listed twice) share a UID; then by number.
  void DropRepeatedUids(std::vector<imap::MessageRef>& list);
  void Keep(const imap::ListedMessage& message, std::vector<imap::MessageRef>& list);
  void ReportLeftOut();
  // Fetches and writes one batch; returns the messages of it that were not
  // handled (written or failed): some when the run must stop or the
  // connection was lost.
  std::vector<imap::MessageRef> ExportBatch(const std::vector<imap::MessageRef>& chunk, std::size_t done_before);
  enum class ListOutcome { kListed, kStopped, kReconnected };
  // Lists every message of the open folder into `list`, batch by batch.
  ListOutcome ListAll(std::vector<imap::MessageRef>& list);
  // Lists messages first..last into `list`; after a lost connection it
  // connects again and says so, and the list is to be read again.
  ListOutcome ListBatch(std::int64_t first, std::int64_t last, std::vector<imap::MessageRef>& list);
  void WriteFetched(const imap::MessageRef& message, message::Message& record, std::string_view text);
  // The export pass as batches over the run's own connection, or fetched
  // ahead over sessions of their own; `done` counts the messages handled.
  void ExportByBatches(const std::vector<imap::MessageRef>& list, std::size_t& done);
  bool UsePrefetch(const std::vector<imap::MessageRef>& list) const;
  void ExportPrefetched(const std::vector<imap::MessageRef>& list, std::size_t& done);
  // One batch over the run's own connection, again after a lost connection;
  // false when the run ends there (the stop reported).
  bool ExportChunk(std::vector<imap::MessageRef> chunk, std::size_t& done, std::size_t total);
  // Writes a batch fetched ahead, message by message; false on a stop.
  bool WritePrefetched(MessagePrefetch::Batch& batch, std::size_t& done);
  void WritePrefetchedMessage(MessagePrefetch::Fetched& fetched);
  void MessageFailed(std::int64_t index, const std::string& reason);
  // Counts a lost connection against the message in hand (the first of
  // `left`); the second time it is left out with a warning and taken out of
  // `left`: true then.
  bool GiveUpBreakingMessage(std::vector<imap::MessageRef>& left);
  void ReportStop(std::size_t not_exported);
  // After a lost connection: signs in again, opens the folder and checks its
  // UIDVALIDITY, as often as the settings allow; true when the run can go
  // on. A stop request ends the waits between tries.
  bool Reconnect(int position);
  bool TryReconnect(const imap::MailBox& folder);
  // Warns of a message that the date filter could not judge; with only-new,
  // records it: at once when it was there already, with the batch when it
  // was written now.
  void RecordExported(const imap::MessageRef& message, const message::Message& record, bool written);
  // Makes what the batch wrote durable (file names, an mbox's appends), then
  // records its messages in the state: a message is never recorded before
  // it is in the archive, and its intent stands for it until then.
  void CommitWritten();
  // With only-new, a message that an earlier export left in the directory is
  // recorded instead of written again: true when it was. A message without a
  // Message-ID is compared as it would be written, into `rendered`.
  bool AdoptExisting(const imap::MessageRef& message, message::Message& record, std::string_view text,
                     platform::MemoryStream& rendered);

  imap::ImapClient& imap_;
  ExportObserver& observer_;
  LocaleFormats locale_;
  ExportSettings settings_;
  FileNameBuilder names_;
  std::optional<Archive> archive_;  // while a run goes
  std::unique_ptr<ExportState> state_;  // with OnlyNew, while a run goes
  // With OnlyNew and no state for the folder: the files already there.
  std::optional<ExistingMessages> existing_;
  int adopted_ = 0;
  std::unique_ptr<MessageStore> store_;  // while the export pass writes
  std::vector<std::uint32_t> written_;  // written since the last commit, to be recorded
  // How often each message's transfer broke the connection, and how often
  // the connection was lost since something was last done.
  static constexpr int kBreaksPerMessage = 2;
  std::unordered_map<std::uint32_t, int> breaks_;
  int losses_since_progress_ = 0;
  std::int64_t furthest_listed_ = 0;  // the last message a list batch reached
  int warnings_ = 0;
  ExportCounts counts_;
  ExportEnd end_ = ExportEnd::kFinished;
  std::string stop_reason_;
  std::uint64_t client_size_limit_;  // the client's own, given back when the run ends
  bool client_internal_date_;
};


}  // namespace qf::exporter
