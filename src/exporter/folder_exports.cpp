#include "exporter/folder_exports.h"

#include "platform/scope_guard.h"

namespace qf::exporter {
namespace {

// Opens the target's folder, when it names one; false, with a warning, when
// the server refuses it.
bool OpenTarget(imap::ImapClient& client, ExportObserver& observer, const FolderTarget& target) {
  if (target.Folder.empty()) return true;
  if (!client.OpenMailbox(target.Folder)) {
    observer.LogWarning("Folder " + target.Folder + " could not be opened: " + client.LastReply().AnswerText() +
                        "; it was left out.");
    return false;
  }
  observer.LogInfo("Exporting folder " + target.Folder + " into " + target.Directory + ".");
  return true;
}

}  // namespace

void RunFolderExports(imap::ImapClient& client, ExportObserver& observer, const LocaleFormats& locale,
                      const ExportSettings& settings, std::uint64_t seed, const std::vector<FolderTarget>& targets,
                      FolderExportsResult& result) {
  bool complete = true;
  for (const FolderTarget& target : targets) {
    if (observer.StopRequested()) {
      result.End = ExportEnd::kStopped;
      complete = false;
      break;
    }
    if (!OpenTarget(client, observer, target)) {
      ++result.FoldersNotOpened;
      complete = false;
      continue;
    }
    ExportRun run(client, observer, locale, settings, seed);
    result.Complete = false;  // so it stays when the run ends with an error
    {
      const platform::ScopeExit count([&] {
        result.Total += run.Counts();
        result.Warnings += run.Warnings();
      });
      result.Written += run.Run(target.Directory);
    }
    complete = complete && run.Complete();
    result.End = run.End();
    if (run.End() != ExportEnd::kFinished) break;
  }
  result.Complete = complete;
}

}  // namespace qf::exporter
