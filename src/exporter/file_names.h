#pragma once

#include <string>
#include <string_view>

namespace qf::exporter {

// The text with every character that a file name cannot hold (\ / ? * % : | " < >
// and NUL), every control character and every invisible formatting character (bidirectional controls,
// zero-width characters) replaced by "-"; the length in characters stays the same.
std::string ReplaceInvalidFileChars(std::string_view text);

// The directory name for a folder: "INBOX" followed by a separator is dropped
// from the front ("INBOX/Work/2012" gives "Work-2012"), invalid characters are
// replaced, and a name that would be empty or begin with "." gets a "-" in
// front ("..": "-..").
std::string FolderToDirName(std::string_view name);

}  // namespace qf::exporter
