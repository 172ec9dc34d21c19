#include "exporter/export_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <unordered_set>

#include "exporter/editable_date_time.h"
#include "exporter/message_file_store.h"
#include "message_file/message_writer.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/file_time.h"
#include "platform/scope_guard.h"
#include "platform/stream.h"
#include "platform/temporary_file.h"

namespace qf::exporter {
namespace {

// A day count in whole milliseconds: comparing these is exact where day
// counts near today carry only about 0.6 microseconds of precision.
std::int64_t WholeMilliseconds(platform::DateTime value) {
  return std::llround(value * platform::kMillisecondsPerDay);
}

// Runs `body` between BeginProgress and EndProgress; EndProgress also runs
// when `body` throws.
template <typename Body>
auto WithProgress(ExportObserver& observer, const std::string& legend, int max, Body&& body) {
  observer.BeginProgress(legend, max, 0);
  const platform::ScopeExit end([&] { observer.EndProgress(); });
  return body();
}

}  // namespace

ExportRun::ExportRun(imap::ImapClient& imap, ExportObserver& observer, LocaleFormats locale, ExportSettings settings,
                     std::uint64_t seed)
    : imap_(imap),
      observer_(observer),
      locale_(locale),
      settings_(settings),
      names_(settings.FileNamePattern, locale, seed),
      client_size_limit_(imap.MessageSizeLimit),
      client_internal_date_(imap.FetchInternalDate) {
  imap_.MessageSizeLimit = static_cast<std::uint64_t>(std::max<std::int64_t>(0, settings_.MaxMessageSize));
  // Maildir file times and mbox "From " lines carry the date the server received a message.
  imap_.FetchInternalDate = settings_.Format != ArchiveFormat::kEml;
}

ExportRun::~ExportRun() {
  imap_.MessageSizeLimit = client_size_limit_;
  imap_.FetchInternalDate = client_internal_date_;
}

int ExportRun::Run(const std::string& root, bool several, bool announce) {
  const auto start = std::chrono::steady_clock::now();
  warnings_ = 0;
  counts_ = ExportCounts();
  breaks_.clear();
  losses_since_progress_ = 0;
  furthest_listed_ = 0;
  end_ = ExportEnd::kFinished;
  stop_reason_.clear();
  const platform::ScopeExit timed([&] {
    counts_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  written_.clear();
  const platform::ScopeExit unlock([&] {
    try {
      CommitWritten();  // what an error left written; its intents stand for it otherwise
      if (state_) state_->Settle();
    } catch (const std::exception&) {
    }
    store_.reset();
    state_.reset();
    archive_.reset();
  });
  const imap::MailBox& folder = imap_.CurrentMailbox();
  archive_.emplace(root, ArchiveIdentity{folder.Name, imap_.MailBoxSeparator, settings_.Format, several, Account()});
  if (announce) observer_.LogInfo("Exporting folder " + folder.Name + " into " + archive_->Path() + ".");
  if (!archive_->Notice().empty()) observer_.LogInfo(archive_->Notice());
  if (archive_->Exists()) archive_->Lock(settings_.LockWaitMs);
  if (settings_.OnlyNew) OpenState();
  const std::vector<imap::MessageRef> list = ListMessagesToExport();
  return ExportMessages(list);
}

std::string ExportRun::Account() const { return imap_.Username + "@" + imap_.Host; }

std::vector<imap::MessageRef> ExportRun::LockNewArchive(const std::vector<imap::MessageRef>& listed) {
  archive_->Lock(settings_.LockWaitMs);
  if (!state_) return listed;
  OpenState();
  std::vector<imap::MessageRef> list;
  for (const imap::MessageRef& m : listed) {
    if (state_->Contains(m.UID)) {
      ++counts_.ExportedBefore;
    } else {
      list.push_back(m);
    }
  }
  return list;
}

void ExportRun::OpenState() {
  const imap::MailBox& folder = imap_.CurrentMailbox();
  if (folder.UIDValidity.empty()) {
    Info("The server gives folder %s no UIDVALIDITY, so what is new cannot be told: every message is exported.",
         folder.Name);
    return;
  }
  state_ = archive_->OpenState(folder.UIDValidity);
  if (!state_->Warning().empty()) observer_.LogWarning(state_->Warning());
  // Only the lock's holder settles what a killed run left; a new archive has nothing to settle.
  if (archive_->Locked()) {
    const int settled = state_->Reconcile([&](const std::string& token) { return archive_->Holds(token); });
    if (settled > 0) {
      Info(settled == 1 ? "%d message that an interrupted run had written is recorded as exported."
                        : "%d messages that an interrupted run had written are recorded as exported.",
           settled);
    }
  }
  // The files of an export made into this archive without only-new are taken for what they are.
  if (state_->Empty() && !state_->Renumbered()) existing_ = archive_->ExistingFiles();
  if (state_->Renumbered()) {
    Info("The server has renumbered folder %s since it was last exported here (its UIDVALIDITY changed): every "
         "message counts as new.",
         folder.Name);
  }
}

bool ExportRun::HasFilter() const { return WholeMilliseconds(settings_.SkipPriorToDate) != 0; }

bool ExportRun::PassesDateFilter(const message::Message& record) const {
  if (!HasFilter()) return true;
  const platform::DateTime date = MessageDate(record);
  return date != 0 && WholeMilliseconds(date) > WholeMilliseconds(settings_.SkipPriorToDate);
}

std::vector<imap::MessageRef> ExportRun::ListMessagesToExport() {
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  return WithProgress(observer_, "Retrieving message list...", count, [&] {
    if (HasFilter()) Info("Ignoring all messages prior to %s.", FormatEditableDateTime(locale_, settings_.SkipPriorToDate));
    const auto stopped = [&] {
      end_ = ExportEnd::kStopped;
      observer_.LogWarning("Export stopped while the message list was read: no message was exported.");
      return std::vector<imap::MessageRef>();
    };
    // After a lost connection the list is read again whole: messages may
    // have gone meanwhile, and the numbers of those after them with them.
    const ExportCounts counts_before = counts_;
    const int warnings_before = warnings_;
    for (;;) {
      std::vector<imap::MessageRef> list;
      const ListOutcome outcome = ListAll(list);
      if (outcome == ListOutcome::kStopped) return stopped();
      if (outcome == ListOutcome::kListed) {
        DropRepeatedUids(list);
        ReportLeftOut();
        return list;
      }
      const int reconnects = counts_.Reconnects;
      counts_ = counts_before;
      counts_.Reconnects = reconnects;
      warnings_ = warnings_before;
      Info("The message list is read again from its start, as the folder may have changed meanwhile.");
    }
  });
}

ExportRun::ListOutcome ExportRun::ListAll(std::vector<imap::MessageRef>& list) {
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  const std::int64_t batch = std::max(1, settings_.MessagesPerListFetch);
  for (std::int64_t first = 1; first <= count; first += batch) {
    if (observer_.StopRequested()) return ListOutcome::kStopped;
    const std::int64_t last = std::min<std::int64_t>(count, first + batch - 1);
    const ListOutcome outcome = ListBatch(first, last, list);
    if (outcome != ListOutcome::kListed) return outcome;
    observer_.StepProgress(static_cast<int>(last));
  }
  return ListOutcome::kListed;
}

void ExportRun::DropRepeatedUids(std::vector<imap::MessageRef>& list) {
  // Answers may come in any order, and a batch asked again after a lost
  // connection may list a message twice. Two messages under one UID are a
  // server's fault: one of them is exported, and the user is told.
  std::sort(list.begin(), list.end(), [](const imap::MessageRef& a, const imap::MessageRef& b) {
    return a.UID != b.UID ? a.UID < b.UID : a.Index < b.Index;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (kept > 0 && list[kept - 1].UID == list[i].UID) {
      if (list[kept - 1].Index != list[i].Index && (i + 1 == list.size() || list[i + 1].UID != list[i].UID)) {
        Warn("The server listed UID %d twice; one message was exported.", static_cast<std::int64_t>(list[i].UID));
      }
      continue;
    }
    list[kept++] = list[i];
  }
  list.resize(kept);
  std::sort(list.begin(), list.end(),
            [](const imap::MessageRef& a, const imap::MessageRef& b) { return a.Index < b.Index; });
}

ExportRun::ListOutcome ExportRun::ListBatch(std::int64_t first, std::int64_t last,
                                            std::vector<imap::MessageRef>& list) {
  try {
    // Names are built from the whole message in the export pass: the list
    // asks UID and size, and the Date field only for a date filter.
    imap_.FetchMessageList(
        first, last,
        [&](const imap::ListedMessage& m) {
          ListMessage(m, list);
          observer_.ShowProgress(static_cast<int>(m.Index));
        },
        HasFilter() ? imap::ListedHeader::kDate : imap::ListedHeader::kNone);
    // Reading the list again after a lost connection is no progress.
    if (last > furthest_listed_) {
      furthest_listed_ = last;
      losses_since_progress_ = 0;
    }
    return ListOutcome::kListed;
  } catch (const std::exception& e) {
    if (observer_.StopRequested()) return ListOutcome::kStopped;  // the stop broke the request off
    if (imap_.Connected()) throw;
    end_ = ExportEnd::kConnectionLost;
    stop_reason_ = WithoutFullStops(e.what());
    if (!Reconnect(static_cast<int>(first - 1))) throw;
    return ListOutcome::kReconnected;
  }
}

void ExportRun::ListMessage(const imap::ListedMessage& m, std::vector<imap::MessageRef>& list) {
  const std::int64_t index = m.Index;
  if (state_ && m.UID != 0 && state_->Contains(m.UID)) {
    ++counts_.ExportedBefore;
    return;
  }
  if (settings_.MaxMessageSize > 0 && m.Size > settings_.MaxMessageSize) {
    ++counts_.TooLarge;
    Warn("Size of message #%d (%1.1fK) is larger than export max (%1.0fK).", index, static_cast<double>(m.Size) / 1024,
         static_cast<double>(settings_.MaxMessageSize / 1024));
    return;
  }
  if (!m.Failure.empty() || (HasFilter() && m.Header->empty())) {
    ++counts_.Failed;
    Warn("Could not retrieve header of message #%d: %s.", index,
         m.Failure.empty() ? std::string("the server sent no header") : WithoutFullStops(m.Failure));
    return;
  }
  if (!HasFilter()) {
    Keep(m, list);
    return;
  }
  message::Message record;
  imap::ReadHeaderText(record, *m.Header);
  if (PassesDateFilter(record)) {
    Keep(m, list);
  } else if (MessageDate(record) != 0) {
    ++counts_.OlderThanFilter;
  } else if (settings_.OnlyNew) {
    Keep(m, list);  // exported once; then the export state leaves it out
  } else {
    ++counts_.NoDate;
    Warn("Message #%d has no date that can be read; the date filter leaves it out.", m.Index);
  }
}

void ExportRun::Keep(const imap::ListedMessage& m, std::vector<imap::MessageRef>& list) {
  if (m.UID == 0) {
    // The export pass asks by UID, so that an answer can never be taken for another message.
    ++counts_.Failed;
    Warn("Could not retrieve message #%d: the server gave no UID for it.", m.Index);
    return;
  }
  list.push_back({m.Index, m.UID, m.Size});
}

void ExportRun::ReportLeftOut() {
  if (counts_.ExportedBefore > 0) {
    Info(counts_.ExportedBefore == 1 ? "%d message was exported here before and is left out."
                                     : "%d messages were exported here before and are left out.",
         counts_.ExportedBefore);
  }
  if (counts_.OlderThanFilter > 0) {
    Info(counts_.OlderThanFilter == 1 ? "%d message older than %s was not exported."
                                      : "%d messages older than %s were not exported.",
         counts_.OlderThanFilter,
         FormatEditableDateTime(locale_, settings_.SkipPriorToDate));
  }
}

int ExportRun::ExportMessages(const std::vector<imap::MessageRef>& listed) {
  if (listed.empty()) return 0;
  archive_->Create();
  const bool locked = archive_->Locked();
  const std::vector<imap::MessageRef> relisted = locked ? std::vector<imap::MessageRef>() : LockNewArchive(listed);
  const std::vector<imap::MessageRef>& list = locked ? listed : relisted;
  if (list.empty()) return 0;
  store_ = archive_->OpenStore();
  if (!store_->Notice().empty()) observer_.LogWarning(store_->Notice());
  return WithProgress(observer_, kExportPassLegend, static_cast<int>(list.size()), [&] {
    std::string dir = archive_->Path();
    if (dir.back() != '/') dir += '/';
    const int before = counts_.Exported;
    std::size_t done = 0;
    if (UsePrefetch(list)) {
      ExportPrefetched(list, done);
    } else {
      ExportByBatches(list, done);
    }
    const int exported = counts_.Exported - before;
    if (adopted_ > 0) {
      Info(adopted_ == 1 ? "%d message was in the directory from an earlier export: recorded, not written again."
                         : "%d messages were in the directory from an earlier export: recorded, not written again.",
           adopted_);
    }
    Info(exported == 1 ? "%d message has been exported to %s." : "%d messages have been exported to %s.", exported,
         dir.substr(0, dir.size() - 1));
    return exported;
  });
}

void ExportRun::ExportByBatches(const std::vector<imap::MessageRef>& list, std::size_t& done) {
  const std::size_t batch = static_cast<std::size_t>(std::max(1, settings_.MessagesPerFetch));
  for (std::size_t p = 0; p < list.size(); p += batch) {
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(p);
    if (!ExportChunk({first, first + static_cast<std::ptrdiff_t>(std::min(batch, list.size() - p))}, done, list.size())) {
      return;
    }
    observer_.StepProgress(static_cast<int>(done));
  }
}

bool ExportRun::ExportChunk(std::vector<imap::MessageRef> chunk, std::size_t& done, std::size_t total) {
  while (!chunk.empty()) {
    std::vector<imap::MessageRef> left = observer_.StopRequested() ? chunk : ExportBatch(chunk, done);
    if (left.size() < chunk.size()) losses_since_progress_ = 0;
    done += chunk.size() - left.size();
    if (end_ != ExportEnd::kConnectionLost) {
      if (left.empty()) break;
      ReportStop(total - done);  // stopped
      return false;
    }
    // After a lost connection the batch goes on with what it did not write,
    // less a message that broke the connection once too often.
    if (left.empty()) {
      observer_.LogWarning("The server closed the connection before it confirmed the messages it sent (" +
                           stop_reason_ + "); each of them had arrived whole and was written.");
    } else if (GiveUpBreakingMessage(left)) {
      ++done;
    }
    if (done == total) {
      end_ = ExportEnd::kFinished;  // nothing is left to fetch: the lost link costs no more
      break;
    }
    if (!Reconnect(static_cast<int>(done))) {
      ReportStop(total - done);
      return false;
    }
    chunk = std::move(left);
  }
  return true;
}

bool ExportRun::GiveUpBreakingMessage(std::vector<imap::MessageRef>& left) {
  // The message in hand when the link broke: the first the batch did not
  // handle, as answers come in the order asked.
  const imap::MessageRef m = left.front();
  if (++breaks_[m.UID] < kBreaksPerMessage) return false;
  MessageFailed(m.Index, "its transfer broke the connection twice (" + stop_reason_ + "); it was left out");
  left.erase(left.begin());
  return true;
}

std::vector<imap::MessageRef> ExportRun::ExportBatch(const std::vector<imap::MessageRef>& chunk,
                                                     std::size_t done_before) {
  std::unordered_set<std::uint32_t> handled;
  std::exception_ptr write_error;
  const auto left = [&] {
    std::vector<imap::MessageRef> rest;
    for (const imap::MessageRef& m : chunk) {
      if (handled.count(m.UID) == 0) rest.push_back(m);
    }
    return rest;
  };
  try {
    imap_.FetchMessages(chunk, settings_.ExactCopy, [&](const imap::MessageRef& m, message::Message& record,
                                                        const std::string& error) {
      // A stop asked for while the batch streams: nothing more is written,
      // whatever the server still sends for it.
      if (observer_.StopRequested()) return;
      try {
        if (error.empty()) {
          WriteFetched(m, record, imap_.MessageText());
        } else {
          MessageFailed(m.Index, error);
        }
      } catch (...) {
        write_error = std::current_exception();
        throw;  // thrown again once the reply has been read
      }
      handled.insert(m.UID);
      observer_.ShowProgress(static_cast<int>(done_before + handled.size()));
    });
  } catch (const std::exception& e) {
    if (write_error) throw;  // a name that cannot be built or a file that cannot be written ends the run
    CommitWritten();
    const std::string reason = WithoutFullStops(e.what());
    if (observer_.StopRequested()) return left();  // the stop broke the fetch off
    if (!imap_.Connected()) {
      end_ = ExportEnd::kConnectionLost;
      stop_reason_ = reason;
      return left();
    }
    for (const imap::MessageRef& m : left()) MessageFailed(m.Index, reason);
    return {};
  }
  // The names the batch gave are on the disk before the next batch.
  CommitWritten();
  return left();
}

bool ExportRun::AdoptExisting(const imap::MessageRef& m, message::Message& record, std::string_view received,
                              platform::MemoryStream& rendered) {
  // The message as it would be written: a file of another size is another message.
  if (!settings_.ExactCopy) message_file::WriteToStream(record, rendered, false, settings_.Form);
  const std::string_view bytes = settings_.ExactCopy ? received : std::string_view(rendered.Data());
  const bool found = record.MessageId().empty() ? existing_->TakeBytes(bytes)
                                                : existing_->TakeMessageId(record.MessageId(), bytes.size());
  if (!found) return false;
  ++counts_.ExportedBefore;
  ++adopted_;
  RecordExported(m, record, false);
  return true;
}

// `text`: the message as the server sent it.
void ExportRun::WriteFetched(const imap::MessageRef& m, message::Message& record, std::string_view text) {
  platform::MemoryStream rendered;  // the file's bytes, when finding an earlier export needed them already
  if (existing_ && AdoptExisting(m, record, text, rendered)) return;
  counts_.Bytes += static_cast<std::int64_t>(text.size());
  const std::string name = settings_.Format == ArchiveFormat::kEml ? names_.BuildFileName(record, m.Index) : "";
  // With only-new the state hears where the message goes before it is there.
  AnnounceMessage announce;
  if (state_) announce = [&](const std::string& token) { state_->Intend(m.UID, token); };
  if (settings_.ExactCopy) {
    store_->Add(name, record, [&](platform::Stream& file) { file.Write(text); }, announce);
  } else if (rendered.Size() > 0) {
    store_->Add(name, record, [&](platform::Stream& file) { file.Write(rendered.Data()); }, announce);
  } else {
    store_->Add(
        name, record, [&](platform::Stream& file) { message_file::WriteToStream(record, file, false, settings_.Form); },
        announce);
  }
  ++counts_.Exported;
  RecordExported(m, record, true);
}

void ExportRun::CommitWritten() {
  if (!store_) return;
  store_->Sync();
  if (!state_) return;
  for (const std::uint32_t uid : written_) state_->Record(uid);
  written_.clear();
  state_->Flush();
}

void ExportRun::MessageFailed(std::int64_t index, const std::string& reason) {
  ++counts_.Failed;
  Warn("Could not retrieve message #%d: %s.", index, WithoutFullStops(reason));
}

void ExportRun::ReportStop(std::size_t not_exported) {
  const int count = static_cast<int>(not_exported);
  const char* were = count == 1 ? "%d message was not exported." : "%d messages were not exported.";
  if (end_ == ExportEnd::kConnectionLost) {
    counts_.NotExportedLost += count;
    observer_.LogWarning("Export stopped: " + stop_reason_ + "; " + Format(locale_, were, count));
  } else {
    end_ = ExportEnd::kStopped;
    counts_.NotExported += count;
    observer_.LogWarning("Export stopped: " + Format(locale_, were, count));
  }
}

void ExportRun::RecordExported(const imap::MessageRef& m, const message::Message& record, bool written) {
  if (HasFilter() && MessageDate(record) == 0) {
    // Not a message left out: this line is not counted among the warnings.
    observer_.LogWarning(Format(locale_, "Message #%d has no date that can be read; the date filter cannot judge it, "
                                         "so it was exported.",
                                m.Index));
  }
  if (!state_) return;
  if (written) {
    written_.push_back(m.UID);
  } else {
    state_->Record(m.UID);
  }
}

std::string ExportRun::WriteMessageFile(const std::string& directory, const std::string& name,
                                        message::Message& record) {
  return AddMessageFile(directory, name, record, [&](platform::Stream& file) {
    message_file::WriteToStream(record, file, false, settings_.Form);
  });
}

}  // namespace qf::exporter
