#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file_stream.h"
#include "platform/stop_request.h"

namespace qf::platform {
namespace {

// The process id a lock file holds; 0 when it holds none.
long HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

DirectoryBusyError::DirectoryBusyError(const std::string& directory, long pid)
    : Error("Another export into " + directory + " is running" +
            (pid > 0 ? " (process " + std::to_string(pid) + ")." : ".")) {}

DirectoryLock::DirectoryLock(const std::string& directory, int wait_ms)
    : path_((directory.empty() || directory.back() == '/' ? directory : directory + "/") + kFileName) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!TryLock()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const long holder = HolderOf(fd_);
      ::close(fd_);
      fd_ = -1;
      throw DirectoryBusyError(directory, holder);
    }
    ::close(fd_);
    fd_ = -1;
    if (StopRequested()) throw Error(kStoppedText);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
