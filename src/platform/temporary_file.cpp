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
#include <vector>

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

int RenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// An error number that says the file system cannot do the call at all.
bool Unsupported(int code) {
  return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM;
}

// Copies the bytes of the file at `from` into the open `to`; false with errno
// set when reading or writing fails.
bool CopyBytes(const std::string& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (ssize_t n; ok && (n = ::read(in, buffer.data(), buffer.size())) != 0;) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w > 0) done += w;
      ok = w > 0 || errno == EINTR;
    }
  }
  const int code = errno;
  ::close(in);
  errno = code;
  return ok;
}

}  // namespace

NamingCalls& TemporaryFileNamingCalls() {
  static NamingCalls calls{RenameNoReplace, ::link};
  return calls;
}

TemporaryFile::TemporaryFile(const std::string& directory, const std::string& prefix) {
  const std::string base = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  // Created and opened at once, with the mode that a new file gets, as for
  // any file written here; a name that is taken is passed over.
  for (;;) {
    path_ = base + prefix + RandomSuffix();
    try {
      stream_ = std::make_unique<FileStream>(path_, FileStream::Mode::kCreateNew);
      return;
    } catch (const FileError& e) {
      if (e.Code() != EEXIST) throw;
    }
  }
}

TemporaryFile::~TemporaryFile() {
  stream_.reset();
  if (!named_) ::unlink(path_.c_str());
}

bool TemporaryFile::ClaimName(const std::string& path) {
  stream_->Sync();
  stream_->Close();
  // Renamed only when the name is free; a file system that cannot rename so
  // still makes a hard link only when it is, and one without links an
  // exclusively created copy.
  const NamingCalls& calls = TemporaryFileNamingCalls();
  if (calls.RenameNoReplace(path_.c_str(), path.c_str()) == 0) {
    named_ = true;
    return true;
  }
  if (Unsupported(errno)) {
    if (calls.Link(path_.c_str(), path.c_str()) == 0) {
      ::unlink(path_.c_str());
      named_ = true;
      return true;
    }
    if (Unsupported(errno)) return ClaimByCopy(path);
  }
  if (errno == EEXIST) return false;
  Fail("create file", path);
}

bool TemporaryFile::ClaimByCopy(const std::string& path) {
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    if (errno == EEXIST) return false;
    Fail("create file", path);
  }
  struct stat info {};
  const bool copied = CopyBytes(path_, out) && ::stat(path_.c_str(), &info) == 0;
  const timespec times[2] = {info.st_atim, info.st_mtim};  // the date the file was given
  if (!copied || ::futimens(out, times) != 0 || ::fdatasync(out) != 0) {
    const int code = errno;
    ::close(out);
    ::unlink(path.c_str());  // a copy cut short never keeps the name
    errno = code;
    Fail("write file", path);
  }
  ::close(out);
  ::unlink(path_.c_str());
  named_ = true;
  return true;
}

void TemporaryFile::ReplaceName(const std::string& path) {
  stream_->Sync();
  stream_->Close();
  if (std::rename(path_.c_str(), path.c_str()) != 0) Fail("replace file", path);
  named_ = true;
}

void RemoveLeftoverTemporaryFiles(const std::string& directory, int min_age_seconds, const std::string& prefix) {
  std::error_code error;
  const std::time_t now = std::time(nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    struct stat info {};
    // The change time, not the modification time: a finished file is dated as
    // its message was sent before it is named.
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_ctime >= min_age_seconds) ::unlink(entry.path().c_str());
  }
}

}  // namespace qf::platform
