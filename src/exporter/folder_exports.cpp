#include "exporter/folder_exports.h"

#include <optional>

#include "exporter/reconnect_wait.h"
#include "platform/scope_guard.h"

namespace qf::exporter {
namespace {

// Opens the target's folder, when it names one; false, with a warning, when
// the server refuses it.
bool OpenTarget(imap::ImapClient& client, ExportObserver& observer, const FolderTarget& target) {
  if (!target.Named) return true;
  if (!client.OpenMailbox(target.Folder)) {
    // One sentence: the server's own full stop goes.
    observer.LogWarning("Folder " + target.Folder + " could not be opened: " +
                        WithoutFullStops(client.LastReply().AnswerText()) + "; it was left out.");
    return false;
  }
  return true;
}

// After the connection was lost between two folders (at a SELECT, say):
// signs in again as a run does after a lost connection; false when no try
// worked or a stop came.
bool SignInAgain(ExportObserver& observer, const LocaleFormats& locale, const ExportSettings& settings,
                 const SessionSignIns& sign_ins, std::string reason) {
  if (!sign_ins.Again) return false;
  for (int attempt = 0; attempt < settings.Retries; ++attempt) {
    if (!WaitBeforeReconnect(observer, locale, reason, attempt, settings.Retries)) return false;
    try {
      sign_ins.Again();
      observer.LogInfo("Connected again; the export goes on with the folders not yet exported.");
      return true;
    } catch (const std::exception& e) {
      reason = WithoutFullStops(e.what());
    }
  }
  return false;
}

// Opens the target as OpenTarget does; when the link was lost between
// folders, signs in again and tries once more. None when the link is gone.
std::optional<bool> OpenTargetAfterLostLink(imap::ImapClient& client, ExportObserver& observer,
                                            const LocaleFormats& locale, const ExportSettings& settings,
                                            const SessionSignIns& sign_ins, const FolderTarget& target) {
  for (int attempt = 0;; ++attempt) {
    try {
      return OpenTarget(client, observer, target);
    } catch (const std::exception& e) {
      if (client.Connected() || observer.StopRequested()) throw;
      if (attempt > 0 || !SignInAgain(observer, locale, settings, sign_ins, WithoutFullStops(e.what()))) return std::nullopt;
    }
  }
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// A folder that a stop or a lost connection kept the export from.
void NotReached(const FolderTarget& target, const ExportSettings& settings, FolderExportsResult& result) {
  result.FoldersNotReached.push_back(target.Folder);
  result.Folders.push_back({.Folder = target.Folder,
                            .Format = std::string(ArchiveFormatName(settings.Format)),
                            .Result = FolderReport::Outcome::kNotReached});
}

// One folder's run, added into `result` also when it throws; true when the
// run was complete.
bool ExportTarget(imap::ImapClient& client, ExportObserver& observer, const LocaleFormats& locale,
                  const ExportSettings& settings, const SessionSignIns& sign_ins, std::uint64_t seed,
                  const FolderTarget& target, FolderExportsResult& result) {
  ExportRun run(client, observer, locale, settings, seed, sign_ins);
  const platform::ScopeExit count([&] {
    result.Total += run.Counts();
    result.Warnings += run.Warnings();
    result.End = run.End();
    result.Folders.push_back({.Folder = target.Folder,
                              .Archive = run.ArchivePath(),
                              .Format = std::string(ArchiveFormatName(settings.Format)),
                              .Result = FolderReport::Outcome::kExported,
                              .Counts = run.Counts(),
                              .End = run.End(),
                              .Complete = run.Complete(),
                              .Warnings = run.WarningTexts(),
                              .Error = {}});
  });
  result.Written += run.Run(target.Directory, target.Several, target.Named);
  return run.Complete();
}

}  // namespace

void FolderExportsResult::Add(const FolderExportsResult& other) {
  Total += other.Total;
  Written += other.Written;
  Warnings += other.Warnings;
  FoldersNotOpened += other.FoldersNotOpened;
  // A stop outweighs a lost connection, which outweighs an end.
  if (other.End == ExportEnd::kStopped || End == ExportEnd::kFinished) End = other.End;
  Complete = Complete && other.Complete;
  FoldersNotReached.insert(FoldersNotReached.end(), other.FoldersNotReached.begin(), other.FoldersNotReached.end());
  FoldersFailed.insert(FoldersFailed.end(), other.FoldersFailed.begin(), other.FoldersFailed.end());
  Folders.insert(Folders.end(), other.Folders.begin(), other.Folders.end());
}

std::string FormatFoldersLeftOut(const FolderExportsResult& result) {
  std::string text;
  if (!result.FoldersNotReached.empty()) {
    const char* why = result.End == ExportEnd::kStopped ? "stopped before" : "the connection was lost before";
    text += (result.FoldersNotReached.size() == 1 ? "the folder " : "the folders ") + JoinNames(result.FoldersNotReached) +
            " (" + why + (result.FoldersNotReached.size() == 1 ? " it)" : " them)");
  }
  if (!result.FoldersFailed.empty()) {
    text += (text.empty() ? "" : "; ") + JoinNames(result.FoldersFailed) + " (an error ended " +
            (result.FoldersFailed.size() == 1 ? "it)" : "them)");
  }
  return text.empty() ? text : "Not exported: " + text + ".";
}

void RunFolderExports(imap::ImapClient& client, ExportObserver& observer, const LocaleFormats& locale,
                      const ExportSettings& settings, const SessionSignIns& sign_ins, std::uint64_t seed,
                      const std::vector<FolderTarget>& targets, FolderExportsResult& result) {
  bool complete = true;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const FolderTarget& target = targets[i];
    if (observer.StopRequested()) result.End = ExportEnd::kStopped;
    if (result.End != ExportEnd::kFinished) {
      for (; i < targets.size(); ++i) NotReached(targets[i], settings, result);
      complete = false;
      break;
    }
    const std::optional<bool> opened = OpenTargetAfterLostLink(client, observer, locale, settings, sign_ins, target);
    if (!opened) {
      // The link is gone: the folders left are named as not reached.
      result.End = observer.StopRequested() ? ExportEnd::kStopped : ExportEnd::kConnectionLost;
      for (; i < targets.size(); ++i) NotReached(targets[i], settings, result);
      complete = false;
      break;
    }
    if (!*opened) {
      ++result.FoldersNotOpened;
      result.Folders.push_back({.Folder = target.Folder,
                                .Format = std::string(ArchiveFormatName(settings.Format)),
                                .Result = FolderReport::Outcome::kNotOpened});
      complete = false;
      continue;
    }
    result.Complete = false;  // so it stays when the run ends with an error
    try {
      complete = ExportTarget(client, observer, locale, settings, sign_ins, seed, target, result) && complete;
    } catch (const std::exception& e) {
      if (result.Folders.empty() || result.Folders.back().Folder != target.Folder) {
        result.Folders.push_back({.Folder = target.Folder});
      }
      FolderReport& report = result.Folders.back();
      report.Result = FolderReport::Outcome::kFailed;
      report.Error = e.what();
      // With several folders, an error of one (its directory, say) leaves
      // the others to go on, unless it took the connection with it.
      if (targets.size() == 1 || !client.Connected() || observer.StopRequested()) throw;
      observer.LogWarning("Folder " + target.Folder + " was not exported completely: " + e.what());
      result.FoldersFailed.push_back(target.Folder);
      complete = false;
    }
  }
  result.Complete = complete;
}

}  // namespace qf::exporter
