#pragma once

#include <string>

#include "platform/error.h"

namespace qf::platform {

// Another process holds a directory's lock and kept it past the wait.
class DirectoryBusyError : public Error {
 public:
  // `what`: the directory or the file that another export writes into.
  DirectoryBusyError(const std::string& what, long pid);
};

// One writer at a time in a directory: an exclusive lock (flock) on a small
// file in it, ".quillfern-lock", that holds the holder's process id. The busy
// error names the process that holds the lock as the system knows it. The file
// is removed when the lock is released; a holder that was killed leaves a file
// that nobody holds, which the next run takes over.
class DirectoryLock {
 public:
  static constexpr const char* kFileName = ".quillfern-lock";
  static constexpr int kDefaultWaitMs = 10000;

  // Waits up to `wait_ms` for the lock, then throws DirectoryBusyError; a stop
  // request ends the wait with an Error. Throws FileError when the lock file
  // cannot be made.
  explicit DirectoryLock(const std::string& directory, int wait_ms = kDefaultWaitMs);
  // The same with a lock file of another name in `directory`, for what
  // `what` names (an mbox file beside others in one directory, say). The
  // lock file is never reached through a symbolic link.
  DirectoryLock(const std::string& directory, const std::string& file_name, const std::string& what, int wait_ms);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  // True once `fd_` holds the lock on the file that `path_` still names.
  bool TryLock();

  std::string path_;
  int fd_ = -1;
};

}  // namespace qf::platform
