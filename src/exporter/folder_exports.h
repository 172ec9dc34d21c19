#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exporter/export_observer.h"
#include "exporter/export_run.h"
#include "exporter/export_summary.h"
#include "exporter/format_text.h"
#include "imap/imap_client.h"

namespace qf::exporter {

// One folder to export and the export root its archive goes below. With
// Several, message files go into a directory of the folder's own below the
// root too. Without Named, the folder open in the client is exported (an
// empty name is a folder a server may list too).
struct FolderTarget {
  std::string Folder;
  std::string Directory;
  bool Several = false;
  bool Named = true;
};

// How exporting a list of folders went.
// What one folder's export did, for a report that machines read.
struct FolderReport {
  enum class Outcome { kExported, kNotOpened, kFailed, kNotReached };
  std::string Folder;
  std::string Archive;  // the archive's path; empty when its run did not begin
  std::string Format;   // "eml", "maildir" or "mbox"
  Outcome Result = Outcome::kExported;
  ExportCounts Counts;
  ExportEnd End = ExportEnd::kFinished;
  bool Complete = false;
  // What was left out or failed, and why (the run's warnings, the first few hundred).
  std::vector<std::string> Warnings;
  std::string Error;  // what ended the folder's export, when an error did
};

struct FolderExportsResult {
  ExportCounts Total;        // all runs added up
  int Written = 0;           // files written
  int Warnings = 0;          // messages left out with a warning
  int FoldersNotOpened = 0;  // folders the server would not open: left out
  // How the last run ended: a stop or a lost connection ends the whole list.
  ExportEnd End = ExportEnd::kFinished;
  // Every folder opened and every run complete (ExportRun::Complete).
  bool Complete = true;
  // Folders a stop or a lost connection kept the export from, and folders
  // whose export an error ended (exported at once, the others still go).
  std::vector<std::string> FoldersNotReached;
  std::vector<std::string> FoldersFailed;
  // Each folder, in the order of the targets.
  std::vector<FolderReport> Folders;

  // Adds up another part of the same export.
  void Add(const FolderExportsResult& other);
};

// "Not exported: the folders Work, Archive (stopped before them); Sent (an
// error ended it)." — empty when every folder was reached and none failed.
std::string FormatFoldersLeftOut(const FolderExportsResult& result);

// Exports the folders one after another over one connection, each with its
// own run into its own directory, with the same log lines for the window and
// the command: "Exporting folder F into D." as each named folder starts, a
// warning for a folder that cannot be opened (the others still go). A stop
// (asked before each folder) or a lost connection ends the list there. What
// was done goes into `result` as it is done, so that an error thrown out of
// a run (a directory that cannot be made, say) still leaves it counted.
void RunFolderExports(imap::ImapClient& client, ExportObserver& observer, const LocaleFormats& locale,
                      const ExportSettings& settings, const SessionSignIns& sign_ins, std::uint64_t seed,
                      const std::vector<FolderTarget>& targets, FolderExportsResult& result);

}  // namespace qf::exporter
