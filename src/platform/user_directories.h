#pragma once

#include <string>

namespace qf::platform {

// The user's configuration directory for this program:
// $XDG_CONFIG_HOME/quillfern when that is an absolute path, else
// $HOME/.config/quillfern. Throws Error when neither is set.
std::string UserConfigDirectory();
// The user's directory for what this program keeps between runs (a
// restore's journal): $XDG_STATE_HOME/quillfern when that is an absolute
// path, else $HOME/.local/state/quillfern. Throws Error when neither is set.
std::string UserStateDirectory();
// The user's home directory with a trailing "/" (the current directory's
// "./" when HOME is not set).
std::string HomeDirectory();
// True when files can be created in the directory `path`.
bool IsWritableDirectory(const std::string& path);
// Creates `path` and any missing parents; the last one with mode 0700.
void MakePrivateDirectories(const std::string& path);

}  // namespace qf::platform
