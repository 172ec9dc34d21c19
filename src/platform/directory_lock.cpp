#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fstream>
#include <sstream>

#include "platform/confined_path.h"
#include "platform/file_stream.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"

namespace qf::platform {
namespace {

// The process that holds the flock on the file open as `fd`, as the system
// lists it ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"); 0 when none
// is listed. The id written into the file may be an earlier holder's.
long HolderOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return 0;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(info.st_ino);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
    if (file.size() > inode.size() && file.compare(file.size() - inode.size(), inode.size(), inode) == 0) return pid;
  }
  return 0;
}

}  // namespace

DirectoryBusyError::DirectoryBusyError(const std::string& what, long pid)
    : Error("Another export into " + what + " is running" +
            (pid > 0 ? " (process " + std::to_string(pid) + ")." : ".")) {}

DirectoryLock::DirectoryLock(const std::string& directory, int wait_ms)
    : DirectoryLock(directory, kFileName, directory, wait_ms) {}

DirectoryLock::DirectoryLock(const std::string& directory, const std::string& file_name, const std::string& what,
                             int wait_ms)
    : path_((directory.empty() || directory.back() == '/' ? directory : directory + "/") + file_name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!TryLock()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const long holder = HolderOf(fd_);
      ::close(fd_);
      fd_ = -1;
      throw DirectoryBusyError(what, holder);
    }
    ::close(fd_);
    fd_ = -1;
    if (!SleepUnlessStopped(100)) throw Error(kStoppedText);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The id is only news for a second run; the lock holds without it.
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ < 0) return;
  // Removed while still held: a run that opened it meanwhile sees that the
  // name no longer leads to its file and tries again.
  ::unlink(path_.c_str());
  ::close(fd_);
}

bool DirectoryLock::TryLock() {
  fd_ = OpenNoFollow(path_, O_RDWR | O_CREAT, 0600);
  if (fd_ < 0) {
    const int code = errno;
    throw FileError(code, "Cannot create the lock file " + path_ + ": " + std::strerror(code));
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    const int code = errno;
    ::close(fd_);
    fd_ = -1;
    throw FileError(code, "Cannot lock " + path_ + ": " + std::strerror(code));
  }
  struct stat held {}, named {};
  if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
      held.st_dev == named.st_dev) {
    return true;
  }
  return false;  // the holder removed it as it let go: the next try makes a new one
}

}  // namespace qf::platform
