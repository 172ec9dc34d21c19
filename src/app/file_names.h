#pragma once

#include <string>
#include <string_view>

namespace qf::app {

// The text with every character that a file name cannot hold (\ / ? * % : | " < >
// and NUL) replaced by "-"; the length stays the same.
std::string ReplaceInvalidFileChars(std::string_view text);

// The directory name for a folder: "INBOX" followed by a separator is dropped
// from the front ("INBOX/Work/2012" gives "Work-2012"), invalid characters are replaced.
std::string FolderToDirName(std::string_view name);

}  // namespace qf::app
