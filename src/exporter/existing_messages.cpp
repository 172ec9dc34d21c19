#include "exporter/existing_messages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/digest.h"
#include "imap/imap_client.h"
#include "message/message.h"

namespace qf::exporter {
namespace {

// A header longer than this is no message file's.
constexpr std::size_t kHeaderLimit = 256 * 1024;

// FNV-1a over the bytes: a key to find candidates by, checked byte for byte.
std::uint64_t BytesHash(std::string_view bytes) { return platform::Fnv1a(bytes) ^ bytes.size(); }

// Where the header in `bytes` ends (after its last line's end), or npos.
std::size_t HeaderEnd(const std::string& bytes) {
  std::size_t end = std::string::npos;
  for (const std::string_view blank : {"\r\n\r\n", "\n\n"}) {
    const std::size_t at = bytes.find(blank);
    if (at != std::string::npos) end = std::min(end, at + blank.size() / 2);
  }
  return end;
}

// The bytes of a file; with `header_only`, read only as far as its header
// goes (up to kHeaderLimit) and cut there.
std::string FileBytes(const std::string& path, bool header_only = false) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer).gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (!header_only) continue;
    if (const std::size_t end = HeaderEnd(bytes); end != std::string::npos) return bytes.substr(0, end);
    if (bytes.size() >= kHeaderLimit) break;
  }
  return bytes;
}

// The key a message is found by: its Message-ID and the size of its file.
std::string IdKey(const std::string& message_id, std::uint64_t size) {
  return message_id + '\n' + std::to_string(size);
}

}  // namespace

ExistingMessages::ExistingMessages(const std::string& directory) { AddDirectory(directory); }

void ExistingMessages::AddDirectory(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    // Regular files only, never through a link.
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    Add(entry.path().string(), entry.file_size(error));
  }
}

void ExistingMessages::Add(const std::string& path, std::uint64_t size) {
  message::Message record;
  imap::ReadHeaderText(record, FileBytes(path, true));
  if (!record.MessageId().empty()) {
    ++by_id_[IdKey(record.MessageId(), size)];
    return;
  }
  by_bytes_.emplace(BytesHash(FileBytes(path)), path);
}

bool ExistingMessages::TakeMessageId(const std::string& message_id, std::uint64_t size) {
  const auto found = by_id_.find(IdKey(message_id, size));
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
