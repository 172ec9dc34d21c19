#pragma once

#include <cstdint>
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
// "uid" lines are appended as messages are written, each synced to the disk;
// a line cut short by a crash is passed over, and a file that a crash or a
// power loss left empty or cut short is read for what it holds. The file is rewritten whole (under a temporary name,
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
  // Records a written message, on disk at once. Throws platform::FileError.
  void Record(std::uint32_t uid);

  std::string Path() const { return path_; }

 private:
  struct FolderState {
    std::string folder;
    std::string uid_validity;
    UidSet uids;
  };
  void Load();
  void ReadSections(std::string_view text);
  void Rewrite();

  std::string directory_;
  std::string path_;
  std::string folder_;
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
