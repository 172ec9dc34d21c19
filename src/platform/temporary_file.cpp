#include "platform/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <random>

namespace qf::platform {
namespace {

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix(10, ' ');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  const int code = errno;
  throw FileError(code, "Cannot " + what + " " + path + ": " + std::strerror(code));
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& directory) {
  const std::string base = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  do {
    path_ = base + kTemporaryFilePrefix + RandomSuffix();
  } while (!CreateNewFile(path_));  // the mode that a new file gets, as for any file written here
  stream_ = std::make_unique<FileStream>(path_, FileStream::Mode::kCreate);
}

TemporaryFile::~TemporaryFile() {
  stream_.reset();
  if (!named_) ::unlink(path_.c_str());
}

bool TemporaryFile::ClaimName(const std::string& path) {
  stream_->Close();
  // Renamed only when the name is free; a file system that cannot rename so
  // still makes a hard link only when it is.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    named_ = true;
    return true;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    if (::link(path_.c_str(), path.c_str()) == 0) {
      ::unlink(path_.c_str());
      named_ = true;
      return true;
    }
  }
  if (errno == EEXIST) return false;
  Fail("create file", path);
}

void TemporaryFile::ReplaceName(const std::string& path) {
  stream_->Close();
  if (std::rename(path_.c_str(), path.c_str()) != 0) Fail("replace file", path);
  named_ = true;
}

void RemoveLeftoverTemporaryFiles(const std::string& directory, int min_age_seconds) {
  std::error_code error;
  const std::time_t now = std::time(nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kTemporaryFilePrefix, 0) != 0) continue;
    struct stat info {};
    // The change time, not the modification time: a finished file is dated as
    // its message was sent before it is named.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_ctime >= min_age_seconds) ::unlink(entry.path().c_str());
  }
}

}  // namespace qf::platform
