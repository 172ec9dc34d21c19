#include "restore/restore_run.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "message/message.h"
#include "message_file/message_reader.h"
#include "platform/error.h"
#include "platform/scope_guard.h"

namespace qf::restore {
namespace {

constexpr std::int64_t kMessagesPerListFetch = 500;
constexpr std::size_t kMessagesPerFetch = 100;

std::string MessageIdOf(std::string_view text) {
  message::Message record;
  message_file::ReadMessageFromMemory(record, text, false, true);
  return record.MessageId();
}

std::string KeyOf(const std::string& message_id, std::size_t size, std::string_view text) {
  if (!message_id.empty()) return "id " + message_id + " " + std::to_string(size);
  return "bytes " + std::to_string(size) + " " + std::to_string(std::hash<std::string_view>()(text));
}

}  // namespace

std::string MessageKey(std::string_view text) { return KeyOf(MessageIdOf(text), text.size(), text); }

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
  const platform::ScopeExit timed([&] {
    counts_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  // Reading the folder must not mark its messages read.
  const bool leave_unread = imap_.LeaveUnread;
  imap_.LeaveUnread = true;
  const platform::ScopeExit restore_unread([&] { imap_.LeaveUnread = leave_unread; });
  OpenFolder(folder);
  observer_.BeginProgress(settings_.DryRun ? "Checking messages..." : "Restoring messages...",
                          static_cast<int>(messages.size()), 0);
  const platform::ScopeExit end([&] { observer_.EndProgress(); });
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (observer_.StopRequested()) {
      counts_.Stopped = true;
      batch_.clear();  // not sent: nothing of it was added
      const std::size_t left = messages.size() - i;
      observer_.LogWarning("Restore stopped: " + CountOfMessages(static_cast<std::int64_t>(left)) + (left == 1 ? " was" : " were") +
                           " not restored.");
      return counts_;
    }
    Add(messages[i]);
    observer_.StepProgress(static_cast<int>(i + 1));
  }
  Flush();
  return counts_;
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
}

void RestoreRun::ReadFolder() {
  const std::int64_t count = imap_.CurrentMailbox().MessageCount;
  std::vector<imap::MessageRef> without_id;
  for (std::int64_t first = 1; first <= count; first += kMessagesPerListFetch) {
    const std::int64_t last = std::min(count, first + kMessagesPerListFetch - 1);
    imap_.FetchMessageList(first, last, [&](const imap::ListedMessage& m) {
      if (!m.Answered || m.Header == nullptr || m.Size < 0) return;
      const std::string id = MessageIdOf(*m.Header);
      if (!id.empty()) {
        held_.insert(KeyOf(id, static_cast<std::size_t>(m.Size), {}));
      } else if (m.UID != 0) {
        without_id.push_back({m.Index, m.UID, m.Size});
      }
    });
  }
  for (std::size_t p = 0; p < without_id.size(); p += kMessagesPerFetch) {
    const std::vector<imap::MessageRef> chunk(without_id.begin() + static_cast<std::ptrdiff_t>(p),
                                              without_id.begin() + static_cast<std::ptrdiff_t>(
                                                                       std::min(without_id.size(), p + kMessagesPerFetch)));
    imap_.FetchMessages(chunk, true, [&](const imap::MessageRef&, message::Message&, const std::string& error) {
      if (error.empty()) held_.insert(KeyOf({}, imap_.MessageText().size(), imap_.MessageText()));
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
  if (!held_.insert(MessageKey(text)).second) {
    ++counts_.AlreadyThere;
    return;
  }
  ++counts_.Restored;
  counts_.Bytes += static_cast<std::int64_t>(text.size());
  if (settings_.DryRun) {
    observer_.LogInfo("Would restore " + message.Where() + ".");
    return;
  }
  batch_bytes_ += text.size();
  batch_.push_back({&message, std::move(text)});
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
  if (batch_.size() == 1 || !imap_.CanAppendSeveral()) {
    AppendOneByOne();
    return;
  }
  std::vector<imap::ImapExchange::AppendItem> items;
  items.reserve(batch_.size());
  for (const Pending& p : batch_) items.push_back({p.Text, p.Source->Flags, p.Source->InternalDate});
  // The server keeps all of them or none: after a refusal each goes alone, so
  // that the log names the one it refuses.
  if (imap_.AppendMessages(folder_, items) != "OK") AppendOneByOne();
}

void RestoreRun::AppendOneByOne() {
  for (const Pending& p : batch_) {
    if (imap_.AppendMessages(folder_, {{p.Text, p.Source->Flags, p.Source->InternalDate}}) != "OK") {
      --counts_.Restored;
      counts_.Bytes -= static_cast<std::int64_t>(p.Text.size());
      Failed(*p.Source, "the server said " + imap_.LastReply().AnswerText());
    }
  }
}

void RestoreRun::Failed(const SourceMessage& message, const std::string& reason) {
  ++counts_.Failed;
  std::string why = reason;
  while (!why.empty() && why.back() == '.') why.pop_back();
  observer_.LogWarning("Could not restore " + message.Where() + ": " + why + ".");
}

}  // namespace qf::restore
