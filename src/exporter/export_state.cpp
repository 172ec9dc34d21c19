/*
 * Keeps the record of exported UIDs as lines of text. The constructor reads the whole file,
 * including the sections of other folders, because a rewrite has to put them back. The first
 * Intend(), Record() or RecordCompleted() rewrites the file and opens append_fd_; from then on
 * each of them only appends a line. A negative append_fd_ therefore means that this object has
 * written nothing yet. For each message the order is Intend(), the message made visible, Record(),
 * and Flush() for the batch; Settle() or a later run's Reconcile() then clears the intents.
 */
#include "exporter/export_state.h"

#include "platform/convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/confined_path.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/scope_guard.h"
#include "platform/temporary_file.h"

namespace qf::exporter {
namespace {

// Load() throws on a whole first line that differs from this, so changing it shuts out every state
// file already written.
constexpr std::string_view kFirstLine = "Quillfern export state 1";

// Folder names may hold any character; one line holds one name.
std::string EscapeName(std::string_view name) {
  std::string text;
  for (const char c : name) {
    // The backslash is doubled too, or a name holding a backslash followed by "n" would come back
    // with a line end in it.
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
  return text;
}

std::string UnescapeName(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end stands for itself, as nothing follows it to read.
    if (text[i] != '\\' || i + 1 == text.size()) {
      name += text[i];
      continue;
    }
    const char next = text[++i];
    name += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return name;
}

// Splits "word value" into the word and the value.
std::pair<std::string_view, std::string_view> Field(std::string_view line) {
  // Only the first blank splits, so values keep theirs: "intent 44 812 44.eml" gives "44 812
  // 44.eml", and a second call gives "44" and "812 44.eml".
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

[[noreturn]] void FailWrite(const std::string& path) {
  // errno is saved first, since building the message may change it. Call this right after the call
  // that failed.
  const int code = errno;
  throw platform::FileError(code, "Cannot write the export state file " + path + ": " + std::strerror(code));
}

}  // namespace

ExportState::ExportState(const std::string& directory, std::string folder, std::string uid_validity)
    : ExportState(directory, kFileName, std::move(folder), std::move(uid_validity)) {}

ExportState::ExportState(const std::string& directory, const std::string& file_name, std::string folder,
                         std::string uid_validity)
    : directory_(directory),
      file_name_(file_name),
      path_((directory.empty() || directory.back() == '/' ? directory : directory + "/") + file_name),
      folder_(std::move(folder)),
      uid_validity_(std::move(uid_validity)) {
  Load();
}

ExportState::~ExportState() {
  if (append_fd_ < 0) return;
  ::fdatasync(append_fd_);  // what was recorded since the last flush; its intents stand for it anyway
  ::close(append_fd_);
}

void ExportState::SetIdentity(std::string format, std::string account) {
  format_ = std::move(format);
  account_ = std::move(account);
}

void ExportState::TakeOver(const ExportState& older) {
  uids_ = older.uids_;
  renumbered_ = older.renumbered_;
}

void ExportState::Load() {
  const int fd = platform::OpenNoFollow(path_, O_RDONLY);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return;  // nothing exported here yet
  if (fd < 0) throw platform::Error("Cannot read the export state file " + path_ + ": " + std::strerror(errno));
  // Makes Rewrite() replace the file instead of claiming a free name.
  existed_ = true;
  const platform::ScopeExit close([fd] { ::close(fd); });
  const std::string text = platform::ReadToEnd(fd, "the export state file " + path_);
  // A crash or a power loss can leave the file empty or its last line cut
  // short: what it holds is read, with a warning.
  const bool cut_short = text.empty() || text.back() != '\n';
  if (cut_short) {
    warning_ = "The export state file " + path_ +
               " was cut short (a crash or a power loss?); what it holds is used, and messages it lost count as new.";
  }
  const std::size_t first_end = text.find('\n');
  const std::string_view first = std::string_view(text).substr(0, first_end);
  // A file cut within its first line, such as "Quillfern exp" or nothing at all, is taken as an
  // empty state.
  if (first_end == std::string::npos && kFirstLine.substr(0, first.size()) == first) return;
  if (first != kFirstLine) {
    throw platform::Error("The file " + path_ + " is no export state file that this program can read.");
  }
  ReadSections(std::string_view(text).substr(first_end + 1));
}

// The folder's own section is gathered in `mine` and reaches the members only at the end, once its
// UIDVALIDITY is known to match. "format" and "account" count only before the first "folder" line.
void ExportState::ReadSections(std::string_view text) {
  FolderState* current = nullptr;
  FolderState mine{folder_, "", {}};
  // Only whole lines: a last line without its line end was cut short.
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    const auto [word, value] = Field(text.substr(0, end));
    if (word == "format" && current == nullptr) {
      format_ = std::string(value);
    } else if (word == "account" && current == nullptr) {
      account_ = UnescapeName(value);
    } else if (word == "folder") {
      const std::string name = UnescapeName(value);
      // Growing others_ may move the sections in it, which does no harm because `current` is set
      // anew in the same step.
      current = name == folder_ ? &mine : &others_.emplace_back(FolderState{name, "", {}, 0});
      if (current != &mine) other_names_.push_back(name);
    } else if (current != nullptr && word == "uidvalidity") {
      // Compared as a number: "0042" and "42" are one UIDVALIDITY.
      const std::optional<std::uint32_t> number = platform::ReadUInt32Digits(value);
      current->uid_validity = number ? std::to_string(*number) : std::string(value);
      // UIDs mean something only under one UIDVALIDITY, so a new one starts an empty set.
      current->uids = UidSet();
    } else if (current != nullptr && word == "completed") {
      current->completed = std::strtoll(std::string(value).c_str(), nullptr, 10);
    } else if (current != nullptr && (word == "uids" || word == "uid")) {
      current->uids.AddText(value);  // a damaged set adds nothing; those messages count as new
    } else if (current == &mine && word == "intent") {
      const auto [uid, token] = Field(value);
      const unsigned long number = std::strtoul(std::string(uid).c_str(), nullptr, 10);
      // Text that is no number reads as 0 and is dropped, as are values beyond 32 bits and lines
      // without a token.
      if (number > 0 && number <= UINT32_MAX && !token.empty()) {
        intents_.emplace_back(static_cast<std::uint32_t>(number), std::string(token));
      }
    }
  }
  if (mine.uid_validity.empty()) return;  // the folder was never exported here
  holds_folder_ = true;
  completed_ = mine.completed;
  // Compared as text, so the caller has to pass plain decimal digits: "42" matches a recorded
  // "0042", which was normalised above, but "0042" would not.
  if (mine.uid_validity == uid_validity_) {
    uids_ = std::move(mine.uids);
  } else {
    renumbered_ = true;
    intents_.clear();  // another numbering's
  }
}

// Writes no intent lines, so any intent that is still needed must be settled before this runs.
// Both Settle() and Reconcile() see to that first.
void ExportState::Rewrite() {
  std::string text = std::string(kFirstLine) + "\n";
  if (!format_.empty()) text += "format " + format_ + "\n";
  if (!account_.empty()) text += "account " + EscapeName(account_) + "\n";
  const auto section = [&text](const std::string& folder, const std::string& validity, const UidSet& uids,
                               std::int64_t completed) {
    text += "folder " + EscapeName(folder) + "\nuidvalidity " + validity + "\n";
    if (!uids.Empty()) text += "uids " + uids.Text() + "\n";
    if (completed != 0) text += "completed " + std::to_string(completed) + "\n";
  };
  for (const FolderState& other : others_) section(other.folder, other.uid_validity, other.uids, other.completed);
  // This section comes last because appended lines belong to the folder named last.
  section(folder_, uid_validity_, uids_, completed_);
  platform::TemporaryFile file(directory_, TemporaryPrefix());
  file.Stream().Write(text);
  // A state file that appeared meanwhile is never replaced unread.
  if (existed_) {
    file.ReplaceName(path_);
  } else if (!file.ClaimName(path_)) {
    throw platform::Error("The export state file " + path_ + " appeared while this run was writing it.");
  }
  // Syncing the directory makes the new name itself outlast a power loss.
  platform::SyncDirectory(directory_);
  // Later rewrites by this object replace the file it has just made.
  existed_ = true;
  if (append_fd_ >= 0) ::close(append_fd_);  // the file it appended to is replaced
  append_fd_ = platform::OpenNoFollow(path_, O_WRONLY | O_APPEND);
  if (append_fd_ < 0) FailWrite(path_);
}

// Needs append_fd_ open. The line must bring its own line end, as reading passes over a last line
// without one.
void ExportState::AppendLine(const std::string& line) {
  // One write of one short line: a crash leaves it whole or cut short.
  if (::write(append_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) FailWrite(path_);
}

void ExportState::Intend(std::uint32_t uid, const std::string& token) {
  if (append_fd_ < 0) Rewrite();  // the folder's section first
  AppendLine("intent " + std::to_string(uid) + " " + token + "\n");
  // The intent has to be on the disk before the caller makes the message visible; otherwise a
  // crash could leave a written message that nothing names.
  Flush();
  intended_.push_back(uid);
}

void ExportState::Settle() {
  if (intended_.empty()) return;
  for (const std::uint32_t uid : intended_) {
    // One intent without its record keeps the file as it is. With intents 44 and 45 and only 44
    // recorded, both lines stay, and the next run has just 45 to look up.
    if (!uids_.Contains(uid)) return;
  }
  intended_.clear();
  Rewrite();
}

void ExportState::Record(std::uint32_t uid) {
  // Added before the branch, so that a first record is already part of what Rewrite() writes.
  uids_.Add(uid);
  if (append_fd_ < 0) {
    Rewrite();  // holds the new UID
    return;
  }
  AppendLine("uid " + std::to_string(uid) + "\n");
}

void ExportState::RecordCompleted(std::int64_t seconds) {
  completed_ = seconds;
  if (append_fd_ < 0) {
    Rewrite();  // holds it
    return;
  }
  // An older "completed" line may stand above this one; on reading, the last one wins.
  AppendLine("completed " + std::to_string(seconds) + "\n");
  Flush();
}

void ExportState::Flush() {
  if (append_fd_ >= 0 && ::fdatasync(append_fd_) != 0) FailWrite(path_);
}

int ExportState::Reconcile(const std::function<bool(const std::string& token)>& holds) {
  if (intents_.empty()) return 0;
  int recorded = 0;
  for (const auto& [uid, token] : intents_) {
    // UIDs already recorded are not looked up or counted again. If 44 has its "uid" line and the
    // archive holds 45, only 45 is added and the result is 1.
    if (!uids_.Contains(uid) && holds(token)) {
      uids_.Add(uid);
      ++recorded;
    }
  }
  intents_.clear();
  Rewrite();  // without the intents, settled
  return recorded;
}

}  // namespace qf::exporter
