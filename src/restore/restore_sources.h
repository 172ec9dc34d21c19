#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message/message_flags.h"

namespace qf::restore {

// One message a restore may put back: where its bytes lie, the flags and the
// date it was received that the archive kept.
struct SourceMessage {
  std::string Path;
  std::uint64_t Offset = 0;  // in an mbox file: where the message starts (after its "From " line)
  std::uint64_t Length = 0;  // in an mbox file; 0 for a whole file
  bool InMbox = false;
  message::MessageFlags Flags = 0;
  std::int64_t InternalDate = 0;  // seconds since 1970 UTC; 0 when unknown

  // "path" or "path, message 3" for the log.
  std::string Where() const;
  int MboxIndex = 0;  // the message's place in its mbox file, from 1
};

// The messages of the sources, in order: a directory of message files (its
// files, by name, those whose names begin with "." left out), a Maildir
// (cur/ and new/, flags from the names, dates from the file times) or a tree
// of them (every Maildir below, by name), an mbox file (by its "From " lines,
// flags from Status and X-Status, dates from the "From " lines), or a single
// message file. A message file's date is its modification time (an export
// sets it to the message's Date). Throws platform::Error for a source that
// does not exist or cannot be read.
//
// Only what lies in the sources is read: below a source no symbolic link is
// followed and no directory entered twice; only regular files are read
// (FIFOs, devices and sockets are not); a file that is no message (empty, or
// its first line no header field) and an mbox file whose first line is no
// "From " line are left out whole. Each such thing gets a line in
// `warnings` that names it and says why.
std::vector<SourceMessage> FindSourceMessages(const std::vector<std::string>& sources,
                                              std::vector<std::string>& warnings);

// The messages of one archive of an export root (a directory of message
// files, a Maildir or an mbox file at `path`), as FindSourceMessages finds
// them but without the directories below: those are other folders' archives.
std::vector<SourceMessage> FindArchiveMessages(const std::string& path, std::vector<std::string>& warnings);

// True when `line` begins with a header field's name and its colon.
bool IsHeaderFieldLine(std::string_view line);

// The message's bytes as an APPEND carries them: CR LF line ends; from an mbox
// file with its ">From " quoting taken off and the Status and X-Status lines
// (its flags) taken out. Throws platform::FileError.
std::string LoadSourceMessage(const SourceMessage& message);

}  // namespace qf::restore
