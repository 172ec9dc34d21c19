#pragma once

#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace qf::platform {

inline constexpr const char* kTemporaryFilePrefix = ".quillfern-tmp-";

// A file written under a temporary name in its directory and given its real
// name only when it is complete and on the disk (fdatasync), so that no
// crash, signal or power loss leaves a partial file under a real name. The
// name itself is durable once the directory is synced (SyncDirectory). The temporary name begins with
// kTemporaryFilePrefix; until the file is named, the destructor removes it.
class TemporaryFile {
 public:
  // Creates a new, empty file in `directory` whose name begins with
  // `prefix`. Throws FileError.
  explicit TemporaryFile(const std::string& directory, const std::string& prefix = kTemporaryFilePrefix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  FileStream& Stream() { return *stream_; }
  const std::string& Path() const { return path_; }

  // Syncs and closes the file and gives it the name `path` if no file or
  // directory has that name: true; false, the file kept under its temporary
  // name, when the name is taken. Where the file system has neither a rename
  // that never replaces nor hard links (FUSE, SMB), the name is claimed by an
  // exclusive create and the bytes are copied. Throws FileError for any other
  // failure.
  bool ClaimName(const std::string& path);
  // Syncs and closes the file and gives it the name `path`, replacing the file there.
  void ReplaceName(const std::string& path);

 private:
  bool ClaimByCopy(const std::string& path);

  std::string path_;
  std::unique_ptr<FileStream> stream_;
  bool named_ = false;
};

// The system calls that give a finished file its name without replacing
// another. Tests put in their own to play a file system that lacks them.
struct NamingCalls {
  int (*RenameNoReplace)(const char* from, const char* to);
  int (*Link)(const char* from, const char* to);
};
NamingCalls& TemporaryFileNamingCalls();

// Removes the temporary files (names beginning with `prefix`) that a killed
// run left in `directory`: those whose inode has not changed for
// `min_age_seconds` (a run's own temporary file changes as it is written and
// named, so a run going on beside this one keeps its file; 0 for any age, by
// the holder of the lock that every writer there takes). Files that cannot
// be removed stay, silently.
void RemoveLeftoverTemporaryFiles(const std::string& directory, int min_age_seconds = 600,
                                  const std::string& prefix = kTemporaryFilePrefix);

}  // namespace qf::platform
