/*
 * Picks the store class for an archive format and, separately, checks on disk whether a token's
 * message is already held. What a token means depends on the format: a file name, an end offset,
 * or a size and a name. In both functions kEml leaves the switch for the code after it.
 */
#include "exporter/store_choice.h"

#include <sys/stat.h>

#include <cstdlib>

#include "exporter/maildir_store.h"
#include "exporter/mbox_store.h"
#include "exporter/message_file_store.h"

namespace qf::exporter {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  // lstat does not follow symbolic links, so a link is refused like a missing file.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::unique_ptr<MessageStore> OpenMessageStore(ArchiveFormat format, const std::string& directory,
                                               const std::string& mbox_name) {
  switch (format) {
    case ArchiveFormat::kMaildir:
      return std::make_unique<MaildirStore>(directory);
    case ArchiveFormat::kMbox:
      return std::make_unique<MboxStore>(directory + "/" + mbox_name);
    case ArchiveFormat::kEml:
      break;
  }
  return std::make_unique<MessageFileStore>(directory);
}

bool StoreHolds(ArchiveFormat format, const std::string& directory, const std::string& mbox_name,
                const std::string& token) {
  switch (format) {
    case ArchiveFormat::kMaildir:
      return IsRegularFile(directory + "/cur/" + token);
    case ArchiveFormat::kMbox:
      return MboxHolds(directory + "/" + mbox_name, std::strtoull(token.c_str(), nullptr, 10));
    case ArchiveFormat::kEml:
      break;
  }
  // With "120 a b.eml" the path ends in "a b.eml" and the size must be 120: strtoull stops at the
  // blank.
  const std::size_t blank = token.find(' ');
  if (blank == std::string::npos) return false;
  struct stat info {};
  const std::string path = directory + "/" + token.substr(blank + 1);
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<std::uint64_t>(info.st_size) == std::strtoull(token.c_str(), nullptr, 10);
}

}  // namespace qf::exporter
