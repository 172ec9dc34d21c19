#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/uid_set.h"

namespace qf::exporter {

// What an export directory has had from each folder: the folder's
// UIDVALIDITY and the UIDs of the messages written, kept in a small text file
// in the directory so that a later run can leave them out.
//
//   Quillfern export state 1
//   format maildir
//   account ann@mail.example.org
//   folder INBOX
//   uidvalidity 1765870000
//   uids 1:40,42
//   uid 43
//
// Before a message becomes visible in the archive (a file named, an mbox
// append made durable), an "intent" line names it as the store will find it
// ("intent 44 812 44.eml"), synced; once it is there a "uid" line records
// it, synced with the batch. A run that was killed between the two leaves an
// intent without its "uid": the next run, holding the archive's lock, records
// it when the store holds that message whole and drops it otherwise, so that
// a crash never makes a message count as new when it was written, nor as
// written when it was not. A line cut short by a crash is passed over, and a
// file that a crash or a power loss left empty or cut short is read for what
// it holds. The file is rewritten whole (under a temporary name,
// then renamed) when a run first records a message, with the folder of that
// run last so that its appended lines follow its own section.
class ExportState {
 public:
  static constexpr const char* kFileName = ".quillfern-state";

  // Reads what the file in `directory` holds for `folder`; no file is an empty
  // state. Throws platform::Error when the file exists but cannot be read or
  // is no state file. With another UIDVALIDITY than the one recorded the
  // folder has been renumbered: its UIDs are dropped.
  ExportState(const std::string& directory, std::string folder, std::string uid_validity);
  // The same for a state file of another name in `directory` (an mbox's,
  // beside the mbox file). The file is never read through a symbolic link.
  ExportState(const std::string& directory, const std::string& file_name, std::string folder,
              std::string uid_validity);
  ~ExportState();
  ExportState(const ExportState&) = delete;
  ExportState& operator=(const ExportState&) = delete;

  bool Renumbered() const { return renumbered_; }
  // What the file says of the archive it belongs to: its format ("eml",
  // "maildir", "mbox") and account; empty where a file of an earlier version
  // says nothing. The folders other than this one that it holds sections of.
  const std::string& RecordedFormat() const { return format_; }
  const std::vector<std::string>& OtherFolders() const { return other_names_; }
  // The file has a section for this folder, whatever its UIDVALIDITY.
  bool HoldsFolder() const { return holds_folder_; }
  // What the next rewrite records of the archive.
  void SetIdentity(std::string format, std::string account);
  // Takes over what an older state file held for the folder (one shared by
  // several mbox files, say); the next record writes it all into this one.
  void TakeOver(const ExportState& older);
  // What reading found amiss but could go on with (a file cut short); empty
  // when nothing.
  const std::string& Warning() const { return warning_; }
  bool Contains(std::uint32_t uid) const { return uids_.Contains(uid); }
  // Nothing recorded for the folder (yet, or since it was renumbered).
  bool Empty() const { return uids_.Empty(); }
  // Says, on the disk at once, that the message is about to become visible
  // in the archive as `token` (the store's word for it). Throws
  // platform::FileError.
  void Intend(std::uint32_t uid, const std::string& token);
  // Records a written message; on the disk with the next Flush (its intent
  // stands for it until then). Throws platform::FileError.
  void Record(std::uint32_t uid);
  // Waits until every line recorded so far is on the disk.
  void Flush();
  // Records that a run into the archive went through whole, at `seconds`
  // since 1970 UTC ("completed N"), on the disk at once.
  void RecordCompleted(std::int64_t seconds);
  // When a run into the archive last went through whole; 0: never (or not recorded).
  std::int64_t LastCompleted() const { return completed_; }
  // Writes the file anew without this run's intents once each of them was
  // recorded (a run that ended as it should); otherwise leaves them for the
  // next run to settle.
  void Settle();
  // Settles what a killed run left: each intent without its record is
  // recorded when `holds` says the archive has its message, dropped
  // otherwise; the file is written anew without them. Returns how many were
  // recorded. Call while holding the archive's lock, before the store opens.
  int Reconcile(const std::function<bool(const std::string& token)>& holds);
  // The names of the temporary files a rewrite of the state uses.
  std::string TemporaryPrefix() const { return file_name_ + ".tmp-"; }

  std::string Path() const { return path_; }

 private:
  struct FolderState {
    std::string folder;
    std::string uid_validity;
    UidSet uids;
    std::int64_t completed = 0;
  };
  void Load();
  void ReadSections(std::string_view text);
  void Rewrite();
  void AppendLine(const std::string& line);

  std::string directory_;
  std::string file_name_;
  std::string path_;
  std::vector<std::pair<std::uint32_t, std::string>> intents_;  // read, not yet settled
  std::vector<std::uint32_t> intended_;  // this run's intents
  std::string folder_;
  std::int64_t completed_ = 0;
  std::string uid_validity_;
  UidSet uids_;
  std::vector<FolderState> others_;
  std::vector<std::string> other_names_;
  std::string format_;
  std::string account_;
  bool existed_ = false;
  bool renumbered_ = false;
  bool holds_folder_ = false;
  std::string warning_;
  int append_fd_ = -1;
};

}  // namespace qf::exporter
