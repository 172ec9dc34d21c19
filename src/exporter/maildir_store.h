#pragma once

#include <cstdint>
#include <string>

#include "exporter/message_store.h"
#include "message/message_flags.h"

namespace qf::exporter {

// A Maildir: each message written in tmp/ and moved into cur/ as
// "<seconds>.<unique>.<host>:2,<flags>", its modification time the message's
// INTERNALDATE (the date it was sent when the server gave none), which is
// what Maildir readers take as that date.
class MaildirStore final : public MessageStore {
 public:
  // Makes tmp/, new/ and cur/ where they are missing (the archive's lock
  // holder clears tmp/ of what a killed run left). Throws platform::FileError.
  explicit MaildirStore(std::string directory);

  // `announce` hears the file's name in cur/.
  std::string Add(const std::string& name, const message::Message& record, const WriteMessageBytes& write,
                  const AnnounceMessage& announce = {}) override;
  void Sync() override;

 private:
  std::string UniqueName(std::int64_t seconds);

  std::string directory_;
  std::string host_;
  std::uint64_t count_ = 0;
};

// The info part of a Maildir name for these flags: "2," and the letters in
// ASCII order (D draft, F flagged, R answered, S seen, T deleted).
std::string MaildirInfo(message::MessageFlags flags);
// The flags a Maildir name's info part gives ("...:2,FRS"); none without one.
message::MessageFlags FlagsFromMaildirName(std::string_view name);

}  // namespace qf::exporter
