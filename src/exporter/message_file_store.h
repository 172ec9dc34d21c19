#pragma once

#include <string>

#include "exporter/message_store.h"

namespace qf::exporter {

// One message file each, named from the pattern, dated (modification time)
// as the message was sent so that a file manager sorts the export by date.
class MessageFileStore final : public MessageStore {
 public:
  explicit MessageFileStore(std::string directory) : directory_(std::move(directory)) {}

  // `announce` hears "<size> <file name>" before the name is taken.
  std::string Add(const std::string& name, const message::Message& record, const WriteMessageBytes& write,
                  const AnnounceMessage& announce = {}) override;
  void Sync() override;

 private:
  std::string directory_;
};

// Writes one message file into `directory` under a temporary name, syncs it,
// dates it (modification time) as the message was sent, and gives it the
// first free name of `name`, "name (2)", ...; returns its path. `announce`
// hears "<size> <file name>" before the name is taken.
std::string AddMessageFile(const std::string& directory, const std::string& name, const message::Message& record,
                           const WriteMessageBytes& write, const AnnounceMessage& announce = {});

}  // namespace qf::exporter
