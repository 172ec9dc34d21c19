#include "restore/restore_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/confined_path.h"
#include "platform/digest.h"
#include "platform/file_stream.h"
#include "platform/user_directories.h"

namespace qf::restore {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  const int code = errno;
  throw platform::FileError(code, "Cannot " + what + " the restore journal " + path + ": " + std::strerror(code));
}

}  // namespace

RestoreJournal::RestoreJournal(const std::string& directory, const std::string& account, const std::string& folder)
    : path_(directory + "/" + platform::Fnv1aHex(account + "\n" + folder) + ".journal") {
  platform::MakePrivateDirectories(directory);
  fd_ = platform::OpenNoFollow(path_, O_RDWR | O_CREAT | O_APPEND, 0600);
  if (fd_ < 0) Fail("open", path_);
  const std::string text = platform::ReadToEnd(fd_, "the restore journal " + path_);
  // Whole lines only: a crash may have cut the last one short.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(text.data() + start, end - start);
    if (line.starts_with("sent ")) unconfirmed_.insert(std::string(line.substr(5)));
    if (line.starts_with("done ")) unconfirmed_.erase(std::string(line.substr(5)));
  }
}

RestoreJournal::~RestoreJournal() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RestoreJournal::Digest(const std::string& message_key) { return platform::Fnv1aHex(message_key); }

void RestoreJournal::Write(const std::string& lines, bool sync) {
  if (fd_ < 0 || lines.empty()) return;
  if (::write(fd_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) Fail("write", path_);
  if (sync && ::fdatasync(fd_) != 0) Fail("write", path_);
}

void RestoreJournal::Sending(const std::vector<std::string>& digests) {
  std::string lines;
  for (const std::string& d : digests) lines += "sent " + d + "\n";
  Write(lines, true);
}

void RestoreJournal::Confirmed(const std::vector<std::string>& digests) {
  std::string lines;
  for (const std::string& d : digests) lines += "done " + d + "\n";
  Write(lines, false);
}

void RestoreJournal::Finish() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

}  // namespace qf::restore
