#include "platform/scope_guard.h"
#include "exporter/export_run.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "message_file/message_writer.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/file_time.h"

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

void CreateExportDirectory(const std::string& directory) {
  if (directory.empty()) throw platform::Error("Unable to create directory");
  if (directory.size() < 3) return;  // a drive or root: there already
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    throw platform::Error("Cannot create export directory " + directory + ".");
  }
}

ExportRun::ExportRun(imap::ImapClient& imap, ExportObserver& observer, LocaleFormats locale, ExportSettings settings,
                     std::uint64_t seed)
    : imap_(imap),
      observer_(observer),
      locale_(locale),
      settings_(settings),
      names_(settings.FileNamePattern, locale, seed) {}

int ExportRun::Run(const std::string& directory) {
  warnings_ = failed_ = 0;
  state_.reset();
  if (settings_.OnlyNew) OpenState(directory);
  const std::vector<std::int64_t> list = ListMessagesToExport();
  return ExportMessages(directory, list);
}

void ExportRun::OpenState(const std::string& directory) {
  const imap::MailBox& folder = imap_.CurrentMailbox();
  if (folder.UIDValidity.empty()) {
    Info("The server gives folder %s no UIDVALIDITY, so what is new cannot be told: every message is exported.",
         folder.Name);
    return;
  }
  state_.emplace(directory, folder.Name, folder.UIDValidity);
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

std::vector<std::int64_t> ExportRun::ListMessagesToExport() {
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  return WithProgress(observer_, "Retreiving message list...", count, [&] {
    if (HasFilter()) Info("Ignoring all messages prior to %s.", FormatCombinedDateTime(locale_, settings_.SkipPriorToDate));
    exported_before_ = older_ = 0;
    std::vector<std::int64_t> list;
    for (std::int64_t i = 1; i <= count; ++i) {
      ListMessage(i, list);
      observer_.StepProgress(static_cast<int>(i));
    }
    ReportLeftOut();
    return list;
  });
}

// Asks for the message's size, with its UID when there is an export state;
// true when the state says the message was exported before.
bool ExportRun::ExportedBefore(std::int64_t index, std::int64_t& size) {
  if (!state_) {
    size = imap_.FetchMessageSize(index);
    return false;
  }
  std::string uid;
  size = imap_.FetchMessageSize(index, uid);
  const std::optional<std::uint32_t> known = ParseUid(uid);
  return known && state_->Contains(*known);
}

void ExportRun::ListMessage(std::int64_t index, std::vector<std::int64_t>& list) {
  message::Message record;
  std::int64_t size = 0;
  if (ExportedBefore(index, size)) {
    ++exported_before_;
  } else if (size > ExportSizeLimit) {
    Warn("Size of message #%d (%1.1fK) is larger than export max (%1.0fK).", index, static_cast<double>(size) / 1024,
         static_cast<double>(ExportSizeLimit / 1024));
  } else if (!imap_.FetchMessageHeader(index, record)) {
    ++failed_;
    Warn("Could not retrieve header of message #%d.", index);
  } else if (PassesDateFilter(record)) {
    list.push_back(index);
  } else if (MessageDate(record) != 0) {
    ++older_;
  } else if (settings_.OnlyNew) {
    list.push_back(index);  // exported once; then the export state leaves it out
  } else {
    Warn("Message #%d has no date that can be read; the date filter leaves it out.", index);
  }
}

void ExportRun::ReportLeftOut() {
  if (exported_before_ > 0) Info("%d messages were exported here before and are left out.", exported_before_);
  if (older_ > 0) {
    Info("%d messages older than %s were not exported.", older_,
         FormatCombinedDateTime(locale_, settings_.SkipPriorToDate));
  }
}

int ExportRun::ExportMessages(const std::string& directory, const std::vector<std::int64_t>& list) {
  if (list.empty()) return 0;
  CreateExportDirectory(directory);
  return WithProgress(observer_, "Exporting messages...", static_cast<int>(list.size()), [&] {
    std::string dir = directory;
    if (dir.back() != '/') dir += '/';
    int exported = 0;
    for (std::size_t p = 0; p < list.size(); ++p) {
      if (ExportMessage(dir, list[p])) ++exported;
      observer_.StepProgress(static_cast<int>(p + 1));
    }
    Info("%d messages have been exported to %s.", exported, dir.substr(0, dir.size() - 1));
    return exported;
  });
}

bool ExportRun::ExportMessage(const std::string& directory, std::int64_t index) {
  message::Message record;
  bool fetched = false;
  try {
    fetched = settings_.ExactCopy ? imap_.FetchMessageText(index, record) : imap_.FetchMessage(index, record);
  } catch (const std::exception&) {
    fetched = false;  // a failed fetch, whatever the reason: the run goes on
  }
  if (!fetched) {
    ++failed_;
    Warn("Could not retrieve message #%d.", index);
    return false;
  }
  const std::string path = MakeUniqueFileName(directory, names_.BuildFileName(record, index));
  if (settings_.ExactCopy) {
    WriteExactFile(path, record, imap_.MessageText());
  } else {
    WriteMessageFile(path, record);
  }
  RecordExported(index, record);
  return true;
}

void ExportRun::RecordExported(std::int64_t index, const message::Message& record) {
  if (HasFilter() && MessageDate(record) == 0) {
    // Not a message left out: this line is not counted among the warnings.
    observer_.LogWarning(Format(locale_, "Message #%d has no date that can be read; the date filter cannot judge it, "
                                         "so it was exported.",
                                index));
  }
  if (!state_) return;
  if (const std::optional<std::uint32_t> uid = ParseUid(record.UID)) state_->Record(*uid);
}

namespace {

// Writes a new message file at `path` with `write`, then dates it as the
// message was sent, so that a file manager sorts the export by date. A file
// that cannot be written completely is removed: it must not pass for a whole one.
template <typename Write>
void WriteDatedFile(const std::string& path, const message::Message& record, Write&& write) {
  const platform::ScopeFail remove_partial([&] {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  });
  platform::FileStream file(path, platform::FileStream::Mode::kCreate);
  write(file);
  file.Close();
  const platform::DateTime sent = MessageDate(record);
  if (sent != 0) platform::SetFileTime(path, sent);
}

}  // namespace

void ExportRun::WriteMessageFile(const std::string& path, message::Message& record) {
  WriteDatedFile(path, record, [&](platform::Stream& file) {
    message_file::WriteToStream(record, file, false, settings_.Form);
  });
}

void ExportRun::WriteExactFile(const std::string& path, const message::Message& record, std::string_view text) {
  WriteDatedFile(path, record, [&](platform::Stream& file) { file.Write(text); });
}

}  // namespace qf::exporter
