#pragma once

#include <string>
#include <string_view>

namespace qf::platform {

// Opens `path` (open(2) flags and mode) without following a symbolic link
// where its last name should be: a link there throws FileError naming it.
// Returns the descriptor, or -1 with errno set for any other failure.
int OpenNoFollow(const std::string& path, int flags, unsigned mode = 0600);

// Throws FileError when `path` is a symbolic link; a missing path is fine.
void RefuseSymbolicLink(const std::string& path);

// Makes the directories of `relative` ("a/b/c", no empty, "." or ".."
// component, not absolute) below `root`, which must exist, each reached
// from the one above it without following a link: a symbolic link or a file
// where a directory should be is a FileError that names it. Returns the
// directory's path, `root` itself for an empty or "." `relative`.
std::string MakeConfinedDirectory(const std::string& root, std::string_view relative);

// The first path from `root` to `relative` (each component in turn) that is
// a symbolic link; empty when none is (or when one is missing).
std::string FirstLinkBelow(const std::string& root, std::string_view relative);

// True when no component of `relative` is empty, ".", ".." and it is not absolute.
bool IsConfinedPath(std::string_view relative);

}  // namespace qf::platform
