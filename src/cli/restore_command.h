#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace qf::cli {

// What the command line asks of quillfern-restore.
struct RestoreOptions {
  ExportOptions account;  // the account and how to sign in, as for the export
  std::string folder;
  std::vector<std::string> sources;
  bool dry_run = false;
};

// Reads the arguments (without the program name). Throws UsageError.
RestoreOptions ParseRestoreCommandLine(const std::vector<std::string>& args);
std::string RestoreUsageText();
// quillfern-restore: puts exported messages back into a folder. Returns the
// exit status: 0 every message restored or there already, 1 some could not
// be restored, 2 an error ended the run, 64 a usage error, 130/143 a signal.
int RunRestoreCommand(const std::vector<std::string>& args);

}  // namespace qf::cli
