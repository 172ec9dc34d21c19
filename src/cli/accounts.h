#pragma once

#include <string>
#include <vector>

namespace qf::cli {

// The accounts a user has set up: settings files (the keys of the window's
// settings file) named NAME.ini in the user's configuration directory
// ($XDG_CONFIG_HOME/quillfern, else ~/.config/quillfern).

// The settings file of account `name`. Throws UsageError for a name that is
// no plain file name (empty, with "/", beginning with ".", with controls),
// so that no name reaches a file outside that directory.
std::string AccountSettingsPath(const std::string& name);
// The accounts found, by name, sorted.
std::vector<std::string> AccountNames();

}  // namespace qf::cli
