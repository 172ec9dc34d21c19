#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf::exporter {

// The message files that an earlier export without only-new left in a
// directory, to be found again: by Message-ID together with the size of the
// file, or by their bytes when they have none. A first only-new export there records the messages it finds so
// instead of writing them a second time under a numbered name. Each file
// stands for one message: taking it leaves it out of later lookups, so two
// messages that share a Message-ID still give two files.
class ExistingMessages {
 public:
  // Reads the visible regular files of `directory` (not its subdirectories):
  // the header of each, and the whole of those without a Message-ID.
  explicit ExistingMessages(const std::string& directory);
  // Reads another directory's files the same way (a Maildir's new/ beside cur/).
  void AddDirectory(const std::string& directory);

  bool Empty() const { return by_id_.empty() && by_bytes_.empty(); }
  // True, and the file is taken, when one of `size` bytes holds a message
  // with this Message-ID ("<...>", as the message record keeps it).
  bool TakeMessageId(const std::string& message_id, std::uint64_t size);
  // True, and the file is taken, when one without a Message-ID holds exactly
  // these bytes.
  bool TakeBytes(std::string_view bytes);

 private:
  void Add(const std::string& path, std::uint64_t size);

  std::unordered_map<std::string, int> by_id_;
  std::unordered_multimap<std::uint64_t, std::string> by_bytes_;  // a hash of the bytes, and the file
};

}  // namespace qf::exporter
