#pragma once

#include <cstdint>
#include <string>

#include "exporter/message_store.h"
#include "exporter/size_limit.h"
#include "message_file/message_writer.h"
#include "platform/date_time.h"
#include "platform/directory_lock.h"

namespace qf::exporter {

// What a run is told besides the folder and the directory: plain values,
// which any thread may copy.
struct ExportSettings {
  std::string FileNamePattern = "%INDEX%.eml";
  platform::DateTime SkipPriorToDate = 0;  // 0: no filter
  // How files are laid out: as the messages themselves, or in message-file form.
  message_file::FileForm Form = message_file::FileForm::kMessage;
  // Message files, a Maildir or an mbox file.
  ArchiveFormat Format = ArchiveFormat::kEml;
  // Each message written exactly as the server sends it: no parse, no re-encoding.
  bool ExactCopy = false;
  // Leave out what the export directory has had before from this folder (by
  // UID, in its state file) and record what is written.
  bool OnlyNew = false;
  // How many messages one FETCH asks for: in the list pass (size, UID and
  // header) and in the export pass (whole messages). Between two FETCHes the
  // owner handles its events and may stop the run; within one, only
  // ShowProgress is called. 1 asks one message at a time.
  int MessagesPerListFetch = 200;
  int MessagesPerFetch = 512;
  // Messages larger than this are left out with a warning; 0: no limit.
  std::int64_t MaxMessageSize = ExportSizeLimit;
  // How long a run waits for another run into the same directory to end.
  int LockWaitMs = platform::DirectoryLock::kDefaultWaitMs;
  // How often a lost connection is tried again (when the owner can sign in
  // again), after 1, 5 and then 15 seconds.
  int Retries = 3;
  // Sessions of their own that fetch a large export pass ahead of the writer
  // (read-only: used only when messages are left unread; only when the owner
  // can sign one in).
  int PrefetchSessions = 0;
};

}  // namespace qf::exporter
