#include "exporter/message_store.h"

#include "exporter/maildir_store.h"
#include "exporter/mbox_store.h"
#include "exporter/output_file_names.h"
#include "platform/file_time.h"
#include "platform/temporary_file.h"
#include "platform/text.h"

namespace qf::exporter {
namespace {

// One message file each, named from the pattern, dated (modification time)
// as the message was sent so that a file manager sorts the export by date.
class MessageFileStore final : public MessageStore {
 public:
  explicit MessageFileStore(std::string directory) : directory_(std::move(directory)) {}

  std::string Add(const std::string& name, const message::Message& record, const WriteMessageBytes& write) override {
    return AddMessageFile(directory_, name, record, write);
  }

  void Sync() override { platform::SyncDirectory(directory_); }

 private:
  std::string directory_;
};

}  // namespace

MessageStore::~MessageStore() = default;

std::string AddMessageFile(const std::string& directory, const std::string& name, const message::Message& record,
                           const WriteMessageBytes& write) {
  platform::TemporaryFile file(directory);
  write(file.Stream());
  file.Stream().Sync();  // on the disk before it has a name
  file.Stream().Close();
  const platform::DateTime sent = MessageDate(record);
  if (sent != 0) platform::SetFileTime(file.Path(), sent);
  return ClaimUniqueFileName(directory, name, [&](const std::string& path) { return file.ClaimName(path); });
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
  platform::RemoveLeftoverTemporaryFiles(directory);
  return std::make_unique<MessageFileStore>(directory);
}

}  // namespace qf::exporter
