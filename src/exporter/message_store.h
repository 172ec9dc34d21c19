#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "message/message.h"
#include "platform/stream.h"

namespace qf::exporter {

// How the messages of a folder are kept: one message file each (named by the
// pattern), a Maildir, or one mbox file in mboxrd form.
enum class ArchiveFormat { kEml, kMaildir, kMbox };

// "eml", "maildir", "mbox" (any case); none for another word.
std::optional<ArchiveFormat> ArchiveFormatFromName(std::string_view name);
std::string_view ArchiveFormatName(ArchiveFormat format);
// Writes a message's bytes into a stream.
using WriteMessageBytes = std::function<void(platform::OutputStream&)>;
// Told, just before a message becomes visible in the store, the store's word
// for where it will be found (see MessageStore::Holds); it must be on the
// disk when it returns.
using AnnounceMessage = std::function<void(const std::string& token)>;

// Where an export run puts the messages it writes.
class MessageStore {
 public:
  virtual ~MessageStore();
  // Adds one message (its bytes come from `write`); `name` is the file name
  // built from the pattern, which only message files use. `announce`, when
  // given, hears where the message will be before it is there. Returns
  // where the message went. Throws platform::FileError.
  virtual std::string Add(const std::string& name, const message::Message& record, const WriteMessageBytes& write,
                          const AnnounceMessage& announce = {}) = 0;
  // Waits until every message added so far is on the disk, names included.
  virtual void Sync() = 0;
  // What opening the store found amiss and mended; empty when nothing.
  virtual std::string Notice() const { return {}; }
};

}  // namespace qf::exporter
