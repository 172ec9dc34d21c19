#pragma once

#include <string>

#include "cli/command_line.h"
#include "platform/secret.h"

namespace qf::cli {

// The password: the first line of --password-file, else the first line that
// the password command (--password-command, or the settings file's
// PasswordCommand) prints, run without a shell, else the environment
// variable QUILLFERN_PASSWORD, else the settings file's saved password, else
// typed at a prompt without echo when the standard input is a terminal.
// Throws UsageError when there is none.
platform::Secret ReadPassword(const ExportOptions& options);

}  // namespace qf::cli
