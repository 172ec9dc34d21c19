#include "exporter/message_store.h"

#include <sys/stat.h>

#include <cstdlib>

#include "exporter/maildir_store.h"
#include "exporter/mbox_store.h"
#include "exporter/output_file_names.h"
#include "platform/file_time.h"
#include "platform/temporary_file.h"
#include "platform/text.h"

namespace qf::exporter {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One message file each, named from the pattern, dated (modification time)
// as the message was sent so that a file manager sorts the export by date.
class MessageFileStore final : public MessageStore {
 public:
  explicit MessageFileStore(std::string directory) : directory_(std::move(directory)) {}

  std::string Add(const std::string& name, const message::Message& record, const WriteMessageBytes& write,
                  const AnnounceMessage& announce) override {
    return AddMessageFile(directory_, name, record, write, announce);
  }

  void Sync() override { platform::SyncDirectory(directory_); }

 private:
  std::string directory_;
};

}  // namespace

MessageStore::~MessageStore() = default;

std::string AddMessageFile(const std::string& directory, const std::string& name, const message::Message& record,
                           const WriteMessageBytes& write, const AnnounceMessage& announce) {
  platform::TemporaryFile file(directory);
  write(file.Stream());
  file.Stream().Sync();  // on the disk before it has a name
  const std::uint64_t size = file.Stream().Size();
  file.Stream().Close();
  const platform::DateTime sent = MessageDate(record);
  if (sent != 0) platform::SetFileTime(file.Path(), sent);
  return ClaimUniqueFileName(directory, name, [&](const std::string& path) {
    if (!announce) return file.ClaimName(path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return false;  // taken: no word of it
    announce(std::to_string(size) + " " + path.substr(path.find_last_of('/') + 1));
    return file.ClaimName(path);
  });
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
  const std::size_t blank = token.find(' ');
  if (blank == std::string::npos) return false;
  struct stat info {};
  const std::string path = directory + "/" + token.substr(blank + 1);
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<std::uint64_t>(info.st_size) == std::strtoull(token.c_str(), nullptr, 10);
}

std::optional<ArchiveFormat> ArchiveFormatFromName(std::string_view name) {
  for (const ArchiveFormat format : {ArchiveFormat::kEml, ArchiveFormat::kMaildir, ArchiveFormat::kMbox}) {
    if (platform::EqualsNoCase(name, ArchiveFormatName(format))) return format;
  }
  return std::nullopt;
}

std::string_view ArchiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kMaildir:
      return "maildir";
    case ArchiveFormat::kMbox:
      return "mbox";
    case ArchiveFormat::kEml:
      break;
  }
  return "eml";
}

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

}  // namespace qf::exporter
