#pragma once

#include <string>
#include <vector>

namespace qf::exporter {

// The accounts a user has set up: settings files (the keys of the window's
// settings file) named NAME.ini in the user's configuration directory
// ($XDG_CONFIG_HOME/quillfern, else ~/.config/quillfern), which
// `quillfern-export --account NAME` and its timer read.

// True for a name an account may have: a plain file name (not empty, no "/",
// not beginning with ".", no controls), so that no name reaches a file
// outside that directory.
bool IsAccountName(std::string_view name);
// The settings file of account `name`. Throws platform::Error for a name
// that is none, or when there is no configuration directory.
std::string AccountSettingsPath(const std::string& name);
// The accounts found, by name, sorted. Throws platform::Error when there is
// no configuration directory.
std::vector<std::string> AccountNames();

}  // namespace qf::exporter
