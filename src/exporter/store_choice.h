#pragma once

#include <memory>
#include <string>

#include "exporter/message_store.h"

namespace qf::exporter {

// The store of one folder's export into `directory` (made already);
// `mbox_name` names the mbox file there. An mbox append that a killed run
// cut short is cut back first (its temporary files are the archive's to
// clear, under its lock).
std::unique_ptr<MessageStore> OpenMessageStore(ArchiveFormat format, const std::string& directory,
                                               const std::string& mbox_name);

// True when the store of `format` in `directory` (the mbox file `mbox_name`
// there) holds whole the message an announce named `token`: a message file
// of that name and size, a Maildir file of that name in cur/, an mbox whose
// durable length reaches the end of that append. Asked before the store is
// opened, which may cut back an append that a crash left unfinished.
bool StoreHolds(ArchiveFormat format, const std::string& directory, const std::string& mbox_name,
                const std::string& token);

}  // namespace qf::exporter
