#pragma once

#include <cstdint>
#include <string>

#include "exporter/message_store.h"

namespace qf::exporter {

// One mbox file in mboxrd form, appended to: each message after a
// "From <envelope sender> <INTERNALDATE in asctime form, UTC>" line, with LF
// line ends, its flags in Status and X-Status lines, and an empty line after it. The file is locked (fcntl, as mail
// programs lock it) while the store is open. A side file beside it
// (".<name>.length") says where the store started appending ("A <offset>")
// until what it appended is on the disk ("S <length>"), with the file's
// inode: an append that a crash cut short is cut back to that offset when the
// store is opened again, only when the file is still that one and a message
// of ours starts there, while what another program appended after a
// finished run stays.
class MboxStore final : public MessageStore {
 public:
  // Opens or creates the file and locks it, waiting while another program
  // holds the lock; a stop request ends that wait with platform::Error.
  // Throws platform::FileError.
  explicit MboxStore(std::string path);
  ~MboxStore() override;
  MboxStore(const MboxStore&) = delete;
  MboxStore& operator=(const MboxStore&) = delete;

  // `announce` hears where the message's append ends: it is in the file
  // once the side file's durable length reaches that.
  std::string Add(const std::string& name, const message::Message& record, const WriteMessageBytes& write,
                  const AnnounceMessage& announce = {}) override;
  // Syncs the file, then records its length beside it.
  void Sync() override;
  // What opening found and mended ("cut back to the last whole message"); empty when nothing.
  std::string Notice() const override { return notice_; }

 private:
  void Mend();
  // True when what lies past `offset` is an append this store began: the
  // side file names this file (its inode; 0 when an earlier version did not
  // say) and a message of ours starts there.
  bool AppendOfOursAt(std::uint64_t offset, std::uint64_t recorded_inode, std::uint64_t inode) const;
  void WriteAll(std::string_view bytes);
  // Records the file's length: 'A' before appending starts, 'S' once on the disk.
  void RecordLength(char state);
  bool appending_ = false;  // appended since the last sync
  [[noreturn]] void Fail(const std::string& what) const;

  std::string path_;
  std::string length_path_;
  int fd_ = -1;
  int length_fd_ = -1;
  std::uint64_t size_ = 0;
  std::string notice_;
};

// True when what the side file of the mbox at `path` says is on the disk
// reaches `end` (the offset where an append ended).
bool MboxHolds(const std::string& path, std::uint64_t end);

// The "From " line that starts a message in an mbox file, without its line end.
std::string MboxFromLine(const message::Message& record);
// The lines that carry a message's flags in an mbox file, as mail programs
// write them at the end of its header: "Status: RO" for a message read,
// "X-Status: " with A answered, F flagged, T draft, D deleted; each ended by LF.
std::string MboxStatusLines(message::MessageFlags flags);
// What a restore reads back: the date of a "From " line ("From sender Tue
// Dec  1 09:00:00 2026", UTC; 0 when it has none that can be read), and the
// flags that Status and X-Status lines in a header block give.
std::int64_t MboxFromLineDate(std::string_view line);
message::MessageFlags MboxStatusFlags(std::string_view header);

}  // namespace qf::exporter
