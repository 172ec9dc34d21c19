#include "restore/restore_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "message/message.h"
#include "message_file/message_reader.h"
#include "platform/error.h"
#include "platform/scope_guard.h"
#include "platform/user_directories.h"
#include "platform/wait_slices.h"

namespace qf::restore {
namespace {

constexpr std::int64_t kMessagesPerListFetch = 500;
constexpr std::size_t kMessagesPerFetch = 100;

// A field's value with every run of white space (line folds among them) one blank.
std::string Unfolded(std::string_view value) {
  std::string text;
  for (const char c : value) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What names a message whatever copy of it an export made (a rewrite, an
// mbox's, the server's own): its Message-ID with its Date and From fields,
// as they read once unfolded; empty without a Message-ID.
std::string IdentityOf(std::string_view header_or_message) {
  message::Message record;
  message_file::ReadMessageFromMemory(record, header_or_message, false, true);
  if (record.MessageId().empty()) return {};
  return "id " + record.MessageId() + "\n" + Unfolded(record.Headers.HeaderValue("Date")) + "\n" +
         Unfolded(record.Headers.HeaderValue("From"));
}

std::string BytesKey(std::string_view text) {
  return "bytes " + std::to_string(text.size()) + " " + std::to_string(std::hash<std::string_view>()(text));
}

}  // namespace

std::string MessageKey(std::string_view text) {
  std::string identity = IdentityOf(text);
  return identity.empty() ? BytesKey(text) : identity;
}

std::string DefaultJournalDirectory() {
  try {
    return platform::UserStateDirectory() + "/restore";
  } catch (const std::exception&) {
    return {};  // no home: restores keep no journal
  }
}

std::string CountOfMessages(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

std::string FormatRestoreSummary(const std::string& folder, const RestoreCounts& c, bool dry_run) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", c.Seconds);
  if (dry_run) {
    return CountOfMessages(c.Restored) + " would be restored into " + folder + ", " + std::to_string(c.AlreadyThere) +
           " " + (c.AlreadyThere == 1 ? "is" : "are") + " there already, " + std::to_string(c.Failed) +
           " cannot be read.";
  }
  return "Restored " + CountOfMessages(c.Restored) + " into " + folder + ", " + std::to_string(c.AlreadyThere) + " " +
         (c.AlreadyThere == 1 ? "was" : "were") + " there already, " + std::to_string(c.Failed) + " failed (" +
         seconds + " s).";
}

RestoreRun::RestoreRun(imap::ImapClient& imap, exporter::ExportObserver& observer, RestoreSettings settings)
    : imap_(imap), observer_(observer), settings_(settings) {}

RestoreCounts RestoreRun::Run(const std::string& folder, const std::vector<SourceMessage>& messages) {
  const auto start = std::chrono::steady_clock::now();
  counts_ = RestoreCounts();
  held_.clear();
  batch_.clear();
  batch_bytes_ = 0;
  folder_ = folder;
  // Set before the counts are returned (a scope guard would run after the copy).
  const auto timed = [&] {
    counts_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return counts_;
  };
  // Reading the folder must not mark its messages read.
  const bool leave_unread = imap_.LeaveUnread;
  imap_.LeaveUnread = true;
  const platform::ScopeExit restore_unread([&] { imap_.LeaveUnread = leave_unread; });
  journal_.reset();
  if (!settings_.DryRun && !settings_.JournalDirectory.empty()) {
    journal_.emplace(settings_.JournalDirectory,
                     imap_.Username + "@" + imap_.Host + ":" + std::to_string(imap_.Port), folder);
  }
  OpenFolder(folder);
  observer_.BeginProgress(settings_.DryRun ? "Checking messages..." : "Restoring messages...",
                          static_cast<int>(messages.size()), 0);
  const platform::ScopeExit end([&] { observer_.EndProgress(); });
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (observer_.StopRequested()) {
      counts_.Stopped = true;
      const std::size_t left = messages.size() - i + batch_.size();  // the batch was not sent
      batch_.clear();
      observer_.LogWarning("Restore stopped: " + CountOfMessages(counts_.Restored) + " added, " +
                           CountOfMessages(static_cast<std::int64_t>(left)) + " not restored.");
      if (journal_) journal_->Finish();  // every APPEND sent was answered
      return timed();
    }
    Add(messages[i]);
    observer_.StepProgress(static_cast<int>(i + 1));
  }
  Flush();
  if (journal_) journal_->Finish();  // every APPEND was answered
  return timed();
}

void RestoreRun::OpenFolder(const std::string& folder) {
  if (!imap_.OpenMailbox(folder)) {
    if (settings_.DryRun) {
      observer_.LogInfo("Folder " + folder + " does not exist yet; a restore would create it.");
      return;
    }
    if (!imap_.CreateMailbox(folder)) {
      throw platform::Error("The server would not create folder " + folder + " (" + imap_.LastReply().AnswerText() + ").");
    }
    observer_.LogInfo("Created folder " + folder + ".");
    if (!imap_.OpenMailbox(folder)) throw platform::Error("The server would not open folder " + folder + ".");
  }
  ReadFolder();
  SettleInterrupted();
}

void RestoreRun::SettleInterrupted() {
  if (!journal_ || journal_->Unconfirmed().empty()) return;
  std::unordered_set<std::string> held;
  for (const std::string& key : held_) held.insert(RestoreJournal::Digest(key));
  const auto& unconfirmed = journal_->Unconfirmed();
  if (std::all_of(unconfirmed.begin(), unconfirmed.end(), [&](const std::string& d) { return held.count(d) > 0; })) {
    return;
  }
  observer_.LogInfo("A restore into " + folder_ + " was interrupted before the server confirmed " +
                    CountOfMessages(static_cast<std::int64_t>(unconfirmed.size())) +
                    "; the folder is read again in a moment, so that none of them is added twice.");
  if (!platform::SleepUnlessStopped(settings_.SettleMs)) return;
  held_.clear();
  if (!imap_.OpenMailbox(folder_)) throw platform::Error("The server would not open folder " + folder_ + ".");
  ReadFolder();
}

void RestoreRun::ReadFolder() {
  const std::int64_t count = imap_.CurrentMailbox().MessageCount;
  std::vector<imap::MessageRef> without_id;
  for (std::int64_t first = 1; first <= count; first += kMessagesPerListFetch) {
    const std::int64_t last = std::min(count, first + kMessagesPerListFetch - 1);
    imap_.FetchMessageList(first, last, [&](const imap::ListedMessage& m) {
      if (!m.Answered || m.Header == nullptr || m.Size < 0) return;
      std::string identity = IdentityOf(*m.Header);
      if (!identity.empty()) {
        held_.insert(std::move(identity));
      } else if (m.UID != 0) {
        without_id.push_back({m.Index, m.UID, m.Size});
      }
    });
  }
  for (std::size_t p = 0; p < without_id.size(); p += kMessagesPerFetch) {
    const std::vector<imap::MessageRef> chunk(without_id.begin() + static_cast<std::ptrdiff_t>(p),
                                              without_id.begin() + static_cast<std::ptrdiff_t>(
                                                                       std::min(without_id.size(), p + kMessagesPerFetch)));
    imap_.FetchMessages(chunk, imap::RecordDepth::kHeaderOnly,
                        [&](const imap::MessageRef&, message::Message&, std::string& text, const std::string& error) {
                          if (error.empty()) held_.insert(BytesKey(text));
                        });
  }
  observer_.LogInfo("Folder " + folder_ + " holds " + CountOfMessages(count) + ".");
}

void RestoreRun::Add(const SourceMessage& message) {
  std::string text;
  try {
    text = LoadSourceMessage(message);
  } catch (const std::exception& e) {
    Failed(message, e.what());
    return;
  }
  const std::string key = MessageKey(text);
  if (!held_.insert(key).second) {
    ++counts_.AlreadyThere;
    return;
  }
  if (settings_.DryRun) {
    ++counts_.Restored;
    counts_.Bytes += static_cast<std::int64_t>(text.size());
    observer_.LogInfo("Would restore " + message.Where() + ".");
    return;
  }
  const std::string digest = RestoreJournal::Digest(key);
  batch_bytes_ += text.size();
  batch_.push_back({&message, std::move(text), digest});
  const bool full = !imap_.CanAppendSeveral() || static_cast<int>(batch_.size()) >= settings_.MessagesPerAppend ||
                    batch_bytes_ >= settings_.BytesPerAppend;
  if (full) Flush();
}

void RestoreRun::Flush() {
  if (batch_.empty()) return;
  const platform::ScopeExit emptied([&] {
    batch_.clear();
    batch_bytes_ = 0;
  });
  if (journal_) {
    std::vector<std::string> digests;
    for (const Pending& p : batch_) digests.push_back(p.Digest);
    journal_->Sending(digests);  // on the disk before the server sees them
  }
  if (batch_.size() == 1 || !imap_.CanAppendSeveral()) {
    AppendOneByOne();
    return;
  }
  std::vector<imap::AppendItem> items;
  items.reserve(batch_.size());
  for (const Pending& p : batch_) items.push_back({p.Text, p.Source->Flags, p.Source->InternalDate});
  // The server keeps all of them or none: after a refusal each goes alone, so
  // that the log names the one it refuses.
  if (imap_.AppendMessages(folder_, items) != "OK") {
    AppendOneByOne();
    return;
  }
  for (const Pending& p : batch_) Added(p);
}

void RestoreRun::AppendOneByOne() {
  for (const Pending& p : batch_) {
    if (imap_.AppendMessages(folder_, {{p.Text, p.Source->Flags, p.Source->InternalDate}}) == "OK") {
      Added(p);
    } else {
      Failed(*p.Source, "the server said " + imap_.LastReply().AnswerText());
    }
  }
}

// Counted once the server said it took the message.
void RestoreRun::Added(const Pending& p) {
  ++counts_.Restored;
  counts_.Bytes += static_cast<std::int64_t>(p.Text.size());
  if (journal_) journal_->Confirmed({p.Digest});
}

void RestoreRun::Failed(const SourceMessage& message, const std::string& reason) {
  ++counts_.Failed;
  std::string why = reason;
  while (!why.empty() && why.back() == '.') why.pop_back();
  observer_.LogWarning("Could not restore " + message.Where() + ": " + why + ".");
}

}  // namespace qf::restore
