#pragma once

#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace qf::platform {

// A file written under a temporary name in its directory and given its real
// name only when it is complete, so that no crash of the program or signal
// leaves a partial file under a real name. Nothing is synced to disk: after a
// power loss the file system may still show a named file short of its data. The temporary name begins with
// kTemporaryFilePrefix; until the file is named, the destructor removes it.
class TemporaryFile {
 public:
  // Creates a new, empty file in `directory`. Throws FileError.
  explicit TemporaryFile(const std::string& directory);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  FileStream& Stream() { return *stream_; }
  const std::string& Path() const { return path_; }

  // Closes the file and gives it the name `path` if no file or directory has
  // that name: true; false, the file kept under its temporary name, when the
  // name is taken. Throws FileError for any other failure.
  bool ClaimName(const std::string& path);
  // Closes the file and gives it the name `path`, replacing the file there.
  void ReplaceName(const std::string& path);

 private:
  std::string path_;
  std::unique_ptr<FileStream> stream_;
  bool named_ = false;
};

inline constexpr const char* kTemporaryFilePrefix = ".quillfern-tmp-";

// Removes the temporary files that a killed run left in `directory`: those
// whose inode has not changed for `min_age_seconds` (a run's own temporary
// file changes as it is written and named, so a run going on beside this one
// keeps its file). Files that cannot be removed stay, silently.
void RemoveLeftoverTemporaryFiles(const std::string& directory, int min_age_seconds = 600);

}  // namespace qf::platform
