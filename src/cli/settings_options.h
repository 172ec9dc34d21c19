#pragma once

#include <set>
#include <string>

#include "cli/command_line.h"

namespace qf::cli {

// Takes what the command line left open (host, port, user, TLS, pattern, skip
// date) from the window's settings file at options.settings_file, and its
// saved password when it can be read here. Options given on the command line
// win. Throws UsageError when the file is missing or holds a bad port.
void ApplySettingsFile(ExportOptions& options, const std::set<std::string>& given);

}  // namespace qf::cli
