#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "exporter/export_observer.h"
#include "imap/imap_client.h"
#include "restore/restore_journal.h"
#include "restore/restore_sources.h"

namespace qf::restore {

struct RestoreSettings {
  // Say what would be added; add nothing.
  bool DryRun = false;
  // How many messages, and how many bytes, one APPEND carries at most where
  // the server takes several.
  int MessagesPerAppend = 50;
  std::size_t BytesPerAppend = std::size_t{8} << 20;
  // Where the journal of what was sent and confirmed is kept (see
  // RestoreJournal); empty: none.
  std::string JournalDirectory;
  // How long a run waits for the server to finish storing what an
  // interrupted run sent, before it looks at the folder again.
  int SettleMs = 2000;
};

struct RestoreCounts {
  int Restored = 0;      // appended, as the server confirmed (with DryRun: would be)
  int AlreadyThere = 0;  // in the folder already: left out
  int Failed = 0;        // unreadable, or refused by the server
  std::int64_t Bytes = 0;
  double Seconds = 0;
  bool Stopped = false;  // the observer asked to stop
};

// Where restores keep their journals: restore/ in the user's state
// directory; empty when there is none.
std::string DefaultJournalDirectory();

// Puts messages back into a folder: the folder is made when it is missing,
// read once for what it holds (Message-ID, Date and From; the bytes, for
// messages without a Message-ID), and every message not in it yet is appended
// with its flags and date, several in one APPEND where the server allows.
// Restoring the same messages twice adds nothing, and neither does restoring
// any export of a folder (exact, rewritten, Maildir, mbox) into that folder.
class RestoreRun {
 public:
  RestoreRun(imap::ImapClient& imap, exporter::ExportObserver& observer, RestoreSettings settings);

  RestoreCounts Run(const std::string& folder, const std::vector<SourceMessage>& messages);

 private:
  struct Pending {
    const SourceMessage* Source;
    std::string Text;
    std::string Digest;  // of its key, for the journal
  };
  void OpenFolder(const std::string& folder);
  void ReadFolder();
  // What an interrupted run sent unconfirmed and the folder does not show yet
  // may still be being stored: waits a moment and reads the folder again.
  void SettleInterrupted();
  void Add(const SourceMessage& message);
  void Flush();
  void AppendOneByOne();
  void Added(const Pending& pending);
  void Failed(const SourceMessage& message, const std::string& reason);

  imap::ImapClient& imap_;
  exporter::ExportObserver& observer_;
  RestoreSettings settings_;
  std::string folder_;
  std::unordered_set<std::string> held_;  // MessageKey of every message in the folder
  std::optional<RestoreJournal> journal_;
  std::vector<Pending> batch_;
  std::size_t batch_bytes_ = 0;
  RestoreCounts counts_;
};

// What tells two messages apart whatever copy of them an export made: the
// Message-ID with the Date and From fields, or for a message without a
// Message-ID its size and a digest of its bytes.
std::string MessageKey(std::string_view text);

// "1 message", "3 messages".
std::string CountOfMessages(std::int64_t count);
// "Restored 3 messages into F, 2 were there already, 0 failed (0.4 s)."
std::string FormatRestoreSummary(const std::string& folder, const RestoreCounts& counts, bool dry_run);

}  // namespace qf::restore
