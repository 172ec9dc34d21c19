/*
 * Derives per-user directories from the environment, reading it anew on each call, and creates or
 * tests directories on disk. The functions that return a directory only build its path, so
 * MakePrivateDirectories must run before anything is written to one that may not exist.
 */
#include "platform/user_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"

namespace qf::platform {

namespace {

// This program's directory in the XDG base directory named by `variable`
// when that is an absolute path, else in `fallback` below HOME.
std::string XdgDirectory(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/quillfern";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') throw Error("Neither " + std::string(variable) + " nor HOME is set.");
  return std::string(home) + "/" + fallback + "/quillfern";
}

}  // namespace

std::string UserConfigDirectory() { return XdgDirectory("XDG_CONFIG_HOME", ".config"); }

std::string UserStateDirectory() { return XdgDirectory("XDG_STATE_HOME", ".local/state"); }

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "./";
  std::string path = home;
  if (path.back() != '/') path += '/';
  return path;
}

bool IsWritableDirectory(const std::string& path) {
  struct stat info{};
  // stat follows symbolic links, so a link to a directory counts. Adding an entry takes search
  // permission as well as write permission.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

void MakePrivateDirectories(const std::string& path) {
  // Starting at 1 skips a leading slash: "/a/b" creates "/a", then "/a/b", where the search yields
  // npos and substr takes the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    const bool last = slash == std::string::npos;
    // An existing directory is accepted and keeps its mode; the modes given here apply to new ones
    // and are narrowed by the umask.
    if (!part.empty() && ::mkdir(part.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST) {
      throw Error("Cannot create " + part + ": " + std::strerror(errno));
    }
    if (last) return;
  }
}

}  // namespace qf::platform
