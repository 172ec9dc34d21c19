#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf::exporter {

// Where a folder's archive lies below the export root: one path component
// for each level of the folder's hierarchy (the name split at the server's
// delimiter; '\0' for none), each the level's name with every byte that is
// unsafe or ambiguous in a file name written as %XX (hexadecimal):
//
//   - control bytes (0x00-0x1F, 0x7F), "/" and "%", and \ : * ? " < > |
//     (which other systems' file names cannot hold);
//   - a leading "." (so that no level is ".", "..", hidden, or taken for
//     one of this program's own files);
//   - the first letter of "cur", "new" and "tmp" (a Maildir's own
//     subdirectories);
//   - bytes that are no UTF-8, C1 controls and invisible formatting
//     characters (bidirectional controls, zero-width characters).
//
// An empty level is "%". A level whose escaped form would pass kMaxLevelBytes
// is cut at a character boundary and ends in "%~" and a hash of the whole
// level, so it stays apart from every other; only such a path cannot be read
// back without the root's manifest. Examples with "/" as the delimiter:
//
//   INBOX           INBOX
//   INBOX/Sent      INBOX/Sent
//   ..              %2E.
//   A:B             A%3AB
//   Café/Ünï        Café/Ünï
//   a/b (".")       a%2Fb
//
// Two folder names never share a path, and none leaves the root.
std::string FolderPath(std::string_view folder, char delimiter);

// The folder name a path of FolderPath stands for; none for a path it cannot
// have made (a level cut short, a stray "%").
std::optional<std::string> FolderFromPath(std::string_view path, char delimiter);

// The longest level FolderPath writes, in bytes: the file system's 255 less
// room for ".mbox" and the side files beside an mbox (".<name>.length").
inline constexpr std::size_t kMaxLevelBytes = 200;

}  // namespace qf::exporter
