#pragma once

#include <memory>
#include <optional>
#include <string>

#include "exporter/archive_manifest.h"
#include "exporter/existing_messages.h"
#include "exporter/export_state.h"
#include "exporter/message_store.h"
#include "platform/directory_lock.h"

namespace qf::exporter {

// Creates the export directory with its missing parents (it may be reached
// through a link the user chose). Throws "Cannot create export directory
// %s." when that fails, and "Unable to create directory" for an empty text.
void CreateExportDirectory(const std::string& directory);

// What an archive holds: one folder of one account, in one format.
struct ArchiveIdentity {
  std::string Folder;
  // The server's hierarchy delimiter; '\0' for none.
  char Delimiter = '/';
  ArchiveFormat Format = ArchiveFormat::kEml;
  // The root holds the archives of several folders, so message files go into
  // a directory of the folder's own; for one folder they go into the root.
  // (A Maildir or an mbox file always has a place of its own.)
  bool Several = false;
  // "user@host", recorded in the archive's state.
  std::string Account;
};

// One folder's archive below an export root: where it lies (FolderPath, or
// the place that the root's manifest or an earlier layout gives it), its own
// lock, its state and its store. Message files of one folder go into the
// root itself unless the root holds another folder's: then into the folder's
// own place below it, with a notice. Everything is made below the root without
// following a link, and nothing is opened through one.
//
// Message files and a Maildir lie in a directory that holds their lock
// (".quillfern-lock") and state (".quillfern-state"); an mbox file
// "<name>.mbox" has its own beside it (".<name>.mbox.lock",
// ".<name>.mbox.state"), so that mbox files of one directory are written at
// once.
class Archive {
 public:
  // Finds the archive's place; writes nothing. Throws platform::Error when
  // the root's manifest gives that place to another folder's archive, or to
  // another format's.
  Archive(std::string root, ArchiveIdentity identity);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // The directory that holds the archive's files.
  const std::string& Directory() const { return directory_; }
  // The directory, or the mbox file: what the log names.
  const std::string& Path() const { return path_; }
  // Set when an earlier layout's archive is used where it lies, or when the
  // root holds another folder's message files.
  const std::string& Notice() const { return notice_; }
  bool Exists() const;

  // Takes the archive's lock, then removes every temporary file that a
  // killed run left in the archive (whatever its age: only the holder
  // writes there); throws platform::DirectoryBusyError when another run
  // keeps the lock past `wait_ms`.
  void Lock(int wait_ms);
  bool Locked() const { return lock_.has_value(); }
  // Makes the archive's directory below the root and records the archive in
  // the root's manifest. Throws platform::FileError (a link in the way, say)
  // or platform::Error.
  void Create();
  // What the archive's state holds for `uid_validity` (a mbox's older
  // state, shared with the other mbox files of its directory, taken over).
  // Throws platform::Error when the state belongs to another format's or
  // another folder's archive.
  std::unique_ptr<ExportState> OpenState(std::uint32_t uid_validity) const;
  // The files that an earlier export without only-new left in the archive
  // (message files; a Maildir's cur and new); none for an mbox.
  std::optional<ExistingMessages> ExistingFiles() const;
  // True when the archive holds whole the message that the store announced
  // as `token` (see StoreHolds).
  bool Holds(const std::string& token) const;
  // The store that writes into the archive (made already).
  std::unique_ptr<MessageStore> OpenStore() const;

 private:
  std::string PlaceOf();
  std::optional<std::string> EarlierPlace(const std::string& mapped) const;
  std::string RootOwner() const;
  std::string SideFile(const char* own_name, const char* mbox_suffix) const;
  void RemoveLeftovers() const;

  std::string root_;
  ArchiveIdentity identity_;
  ArchiveManifest manifest_;  // the root's, as read when the archive was found
  std::string relative_;   // below the root: "." for the root itself
  std::string directory_;
  std::string mbox_name_;  // an mbox file's name in directory_
  std::string path_;
  std::string notice_;
  std::optional<platform::DirectoryLock> lock_;
};

}  // namespace qf::exporter
