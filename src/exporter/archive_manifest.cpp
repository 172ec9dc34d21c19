/*
 * Keeps a text list of which folder's archive lies at which path below a root, in which format.
 * The constructor loads it without a lock and answers lookups from memory; Record locks the file,
 * parses it afresh and appends a line only if the entry is not already in force. Lines are
 * appended, not rewritten, so a later line about a path overrides an earlier one.
 */
#include "exporter/archive_manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/confined_path.h"
#include "platform/file_stream.h"
#include "platform/scope_guard.h"

namespace qf::exporter {
namespace {

constexpr std::string_view kFirstLine = "Quillfern archives 1\n";

// Escapes what would break the line format: a tab becomes "%09" and a newline "%0A". "%" itself
// becomes "%25", so that UnescapeFolder restores the exact name.
std::string EscapeFolder(std::string_view folder) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : folder) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '%') {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 0x0F];
    } else {
      text += c;
    }
  }
  return text;
}

std::string UnescapeFolder(std::string_view text) {
  std::string folder;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hexadecimal digits after it stands for itself.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      folder += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      folder += text[i];
    }
  }
  return folder;
}

}  // namespace

ArchiveManifest::ArchiveManifest(std::string root)
    : root_(std::move(root)), path_(root_ + (root_.empty() || root_.back() == '/' ? "" : "/") + kFileName) {
  const int fd = platform::OpenNoFollow(path_, O_RDONLY);
  if (fd < 0) {
    // No list yet means no archives recorded; any other failure is thrown, so that an unreadable
    // list is not taken for an empty one.
    if (errno == ENOENT || errno == ENOTDIR) return;
    const int code = errno;
    throw platform::FileError(code, "Cannot read the archive list " + path_ + ": " + std::strerror(code));
  }
  const platform::ScopeExit close([fd] { ::close(fd); });
  Parse(platform::ReadToEnd(fd, "the archive list " + path_));
}

// Replaces the entries with those in the text, one per line as format, tab, path, tab, escaped
// folder. Lines with a missing field, an unknown format or an unconfined path are skipped, as is a
// last line without its newline. A wrong first line leaves no entries.
void ArchiveManifest::Parse(std::string_view text) {
  entries_.clear();
  if (text.substr(0, kFirstLine.size()) != kFirstLine) return;
  text.remove_prefix(kFirstLine.size());
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    const std::string_view line = text.substr(0, end);
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    const std::optional<ArchiveFormat> format = ArchiveFormatFromName(line.substr(0, tab1));
    const std::string_view path = line.substr(tab1 + 1, tab2 - tab1 - 1);
    if (!format || (path != "." && !platform::IsConfinedPath(path))) continue;
    entries_.push_back({*format, std::string(path), UnescapeFolder(line.substr(tab2 + 1))});
  }
}

// The pointer leads into entries_, so it holds only until the next Parse or Record.
const ArchiveManifest::Entry* ArchiveManifest::AtPath(std::string_view path) const {
  // The last line about a path is the one that holds.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->Path == path) return &*it;
  }
  return nullptr;
}

const ArchiveManifest::Entry* ArchiveManifest::ForFolder(std::string_view folder, ArchiveFormat format) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    // An entry for the root itself is passed over here; it is found through AtPath(".").
    if (it->Folder == folder && it->Format == format && it->Path != ".") return &*it;
  }
  return nullptr;
}

void ArchiveManifest::Record(const Entry& entry) {
  const int fd = platform::OpenNoFollow(path_, O_RDWR | O_CREAT, 0600);
  const auto fail = [&](const char* what) {
    // Saved first, since building the message could change errno.
    const int code = errno;
    throw platform::FileError(code, std::string("Cannot ") + what + " the archive list " + path_ + ": " +
                                        std::strerror(code));
  };
  if (fd < 0) fail("create");
  const platform::ScopeExit close([fd] { ::close(fd); });
  // Held until the descriptor closes on return or throw, so runs that record at once take turns.
  if (::flock(fd, LOCK_EX) != 0) fail("lock");
  // Read again under the lock: another run may have added lines meanwhile.
  std::string text = platform::ReadToEnd(fd, "the archive list " + path_);
  // True when the whole text is a beginning of the first line, or exactly that line with no
  // entries after it; either way nothing recorded is lost.
  if (kFirstLine.substr(0, text.size()) == text && !text.empty()) {
    // A first line that a crash cut short: begun again.
    if (::ftruncate(fd, 0) != 0) fail("write");
    text.clear();
  } else if (!text.empty() && text.substr(0, kFirstLine.size()) != kFirstLine) {
    throw platform::FileError(EINVAL, "The file " + path_ + " is no archive list that this program can read.");
  }
  Parse(text);
  // Checked against the fresh entries, so an archive that another run has just recorded is not
  // added twice.
  const Entry* there = AtPath(entry.Path);
  if (there != nullptr && there->Folder == entry.Folder && there->Format == entry.Format) return;
  std::string line = text.empty() ? std::string(kFirstLine) : "";
  if (!text.empty() && text.back() != '\n') line += '\n';  // a line cut short ends here
  line += std::string(ArchiveFormatName(entry.Format)) + "\t" + entry.Path + "\t" + EscapeFolder(entry.Folder) + "\n";
  // Header and entry go out in one write; a short write counts as failure, and the entry joins the
  // list in memory only once the data is synced.
  if (::lseek(fd, 0, SEEK_END) < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
      ::fdatasync(fd) != 0) {
    fail("write");
  }
  entries_.push_back(entry);
}

}  // namespace qf::exporter
