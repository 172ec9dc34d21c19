#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace qf::restore {

// What restores from one account into one folder sent and had confirmed,
// kept on the disk so that a restore killed between an APPEND and its answer
// is settled by the next one rather than sent twice: "sent <key>" lines,
// synced before the APPEND, and "done <key>" lines once the server took it.
// Keys are digests of restore::MessageKey.
//
//   sent 3f1c9a0b2e4d5f60
//   done 3f1c9a0b2e4d5f60
class RestoreJournal {
 public:
  // Reads the journal for `account` ("user@host:port") and `folder` in
  // `directory`, made when missing. Throws platform::FileError.
  RestoreJournal(const std::string& directory, const std::string& account, const std::string& folder);
  ~RestoreJournal();
  RestoreJournal(const RestoreJournal&) = delete;
  RestoreJournal& operator=(const RestoreJournal&) = delete;

  // The digest a message's key is kept under.
  static std::string Digest(const std::string& message_key);
  // Digests an earlier run sent and never saw confirmed: the server may have
  // stored them, or be storing them still.
  const std::unordered_set<std::string>& Unconfirmed() const { return unconfirmed_; }
  // Before an APPEND: on the disk when it returns. Throws platform::FileError.
  void Sending(const std::vector<std::string>& digests);
  // After the server took them.
  void Confirmed(const std::vector<std::string>& digests);
  // Every APPEND of the run was answered: the journal goes.
  void Finish();

 private:
  void Write(const std::string& lines, bool sync);

  std::string path_;
  int fd_ = -1;
  std::unordered_set<std::string> unconfirmed_;
};

}  // namespace qf::restore
