/*
 * Opens files and makes directories without following symbolic links below a chosen root,
 * reporting a link as a FileError that names the path. OpenNoFollow has the kernel refuse the link
 * during the open itself, while RefuseSymbolicLink and FirstLinkBelow tell only what was there
 * when they looked. MakeConfinedDirectory first has IsConfinedPath check the text, then walks down
 * from one open directory to the next.
 */
#include "platform/confined_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_stream.h"
#include "platform/scope_guard.h"

namespace qf::platform {
namespace {

[[noreturn]] void FailLink(const std::string& path) {
  throw FileError(ELOOP, path + " is a symbolic link; links are not followed, so nothing is written there.");
}

[[noreturn]] void FailDirectory(int code, const std::string& path) {
  // A link opened with both O_DIRECTORY and O_NOFOLLOW may be reported as ENOTDIR rather than
  // ELOOP, so both codes get the same text.
  if (code == ELOOP || code == ENOTDIR) {
    throw FileError(code, path + " is a symbolic link or a file, not a directory; nothing is written there.");
  }
  throw FileError(code, "Cannot create directory " + path + ": " + std::strerror(code));
}

}  // namespace

int OpenNoFollow(const std::string& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == ELOOP) FailLink(path);
  return fd;
}

void RefuseSymbolicLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) FailLink(path);
}

std::string FirstLinkBelow(const std::string& root, std::string_view relative) {
  std::string path = root;
  while (!relative.empty() && relative != ".") {
    const std::size_t end = relative.find('/');
    path += (path.empty() || path.back() == '/' ? "" : "/") + std::string(relative.substr(0, end));
    struct stat info {};
    // A component that cannot be looked up, such as a missing one, ends the search with no link
    // found.
    if (::lstat(path.c_str(), &info) != 0) return {};
    if (S_ISLNK(info.st_mode)) return path;
    if (end == std::string_view::npos) break;
    relative.remove_prefix(end + 1);
  }
  return {};
}

bool IsConfinedPath(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return false;
  for (;;) {
    const std::size_t end = relative.find('/');
    const std::string_view part = relative.substr(0, end);
    // The empty part also refuses "a//b" and a trailing slash as in "a/".
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    relative.remove_prefix(end + 1);
  }
}

std::string MakeConfinedDirectory(const std::string& root, std::string_view relative) {
  if (relative.empty() || relative == ".") return root;
  if (!IsConfinedPath(relative)) {
    throw FileError(EINVAL, "The path " + std::string(relative) + " would leave " + root + "; nothing is written there.");
  }
  // Opened without O_NOFOLLOW: the root itself may be a link, only the names below it may not.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FailDirectory(errno, root);
  // Captures fd by reference, so the descriptor current at the return or throw is the one closed.
  const ScopeExit close_last([&] { ::close(fd); });
  std::string path = root;
  for (;;) {
    const std::size_t end = relative.find('/');
    const std::string part(relative.substr(0, end));
    path += (path.empty() || path.back() == '/' ? "" : "/") + part;
    // An existing name passes here whatever it is; the openat below refuses it unless it is a real
    // directory.
    if (::mkdirat(fd, part.c_str(), 0700) != 0 && errno != EEXIST) FailDirectory(errno, path);
    // Opened relative to the parent's descriptor, so replacing an upper directory with a link
    // meanwhile cannot redirect the walk.
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) FailDirectory(errno, path);
    ::close(fd);
    fd = next;
    if (end == std::string_view::npos) return path;
    relative.remove_prefix(end + 1);
  }
}

}  // namespace qf::platform
