/*
 * Writes each message in full to a temporary file and only then gives it its final name, so a name
 * from the pattern never stands for a half-written message. Sync later makes the names themselves
 * durable.
 */
#include "exporter/message_file_store.h"

#include <sys/stat.h>

#include "exporter/output_file_names.h"
#include "platform/file_stream.h"
#include "platform/file_time.h"
#include "platform/temporary_file.h"

namespace qf::exporter {

std::string MessageFileStore::Add(const std::string& name, const message::Message& record,
                                  const WriteMessageBytes& write, const AnnounceMessage& announce) {
  return AddMessageFile(directory_, name, record, write, announce);
}

// Add syncs a file's bytes but not its directory entry; one call here covers the entries of all
// files added before.
void MessageFileStore::Sync() { platform::SyncDirectory(directory_); }

std::string AddMessageFile(const std::string& directory, const std::string& name, const message::Message& record,
                           const WriteMessageBytes& write, const AnnounceMessage& announce) {
  platform::TemporaryFile file(directory);
  write(file.Stream());
  file.Stream().Sync();  // on the disk before it has a name
  const std::uint64_t size = file.Stream().Size();
  file.Stream().Close();
  const platform::DateTime sent = MessageDate(record);
  // Dated after the last write, which would move the modification time to now.
  if (sent != 0) platform::SetFileTime(file.Path(), sent);
  return ClaimUniqueFileName(directory, name, [&](const std::string& path) {
    if (!announce) return file.ClaimName(path);
    // A name taken between this check and ClaimName makes the claim fail, and the next candidate
    // is announced too.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return false;  // taken: no word of it
    announce(std::to_string(size) + " " + path.substr(path.find_last_of('/') + 1));
    return file.ClaimName(path);
  });
}

}  // namespace qf::exporter
