#include "exporter/existing_messages.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imap/imap_client.h"
#include "message/message.h"

namespace qf::exporter {
namespace {

// A header longer than this is no message file's.
constexpr std::size_t kHeaderLimit = 256 * 1024;

// FNV-1a over the bytes: a key to find candidates by, checked byte for byte.
std::uint64_t BytesHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash ^ bytes.size();
}

std::string FileBytes(const std::string& path, std::size_t limit = std::string::npos) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes.size() > limit ? bytes.substr(0, limit) : bytes;
}

// The header of a message file: up to its first empty line.
std::string HeaderOf(const std::string& head) {
  for (const std::string_view end : {"\r\n\r\n", "\n\n"}) {
    const std::size_t at = head.find(end);
    if (at != std::string::npos) return head.substr(0, at + end.size() / 2);
  }
  return head;
}

}  // namespace

ExistingMessages::ExistingMessages(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(error)) continue;
    Add(entry.path().string());
  }
}

void ExistingMessages::Add(const std::string& path) {
  message::Message record;
  imap::ReadHeaderText(record, HeaderOf(FileBytes(path, kHeaderLimit)));
  if (!record.MessageId().empty()) {
    ++by_id_[record.MessageId()];
    return;
  }
  by_bytes_.emplace(BytesHash(FileBytes(path)), path);
}

bool ExistingMessages::TakeMessageId(const std::string& message_id) {
  const auto found = by_id_.find(message_id);
  if (found == by_id_.end()) return false;
  if (--found->second == 0) by_id_.erase(found);
  return true;
}

bool ExistingMessages::TakeBytes(std::string_view bytes) {
  const auto [first, last] = by_bytes_.equal_range(BytesHash(bytes));
  for (auto it = first; it != last; ++it) {
    if (FileBytes(it->second) == bytes) {
      by_bytes_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace qf::exporter
