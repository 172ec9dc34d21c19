/*
 * Stores each message as a file of its own and translates flags to and from the letters in its
 * name, both ways through one table. The constructor makes the directories and works out the host
 * part once. Add writes, syncs and dates a file in tmp/ before it claims a name in cur/. Sync then
 * syncs the cur/ directory itself, since syncing a file does not make its directory entry durable.
 */
#include "exporter/maildir_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "exporter/output_file_names.h"
#include "platform/confined_path.h"
#include "platform/file_stream.h"
#include "platform/file_time.h"
#include "platform/temporary_file.h"

namespace qf::exporter {
namespace {

using message::FlagBit;

struct FlagLetter {
  char letter;
  message::MessageFlag flag;
};
// In ASCII order, as Maildir names carry them.
constexpr FlagLetter kFlagLetters[] = {{'D', message::flDraft},
                                       {'F', message::flFlagged},
                                       {'R', message::flAnswered},
                                       {'S', message::flSeen},
                                       {'T', message::flDeleted}};

void MakeDirectory(const std::string& path) {
  // The Maildir and its subdirectories are made without following a link.
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    platform::MakeConfinedDirectory(".", path);
  } else {
    // For "/mail" the slash is at 0 and the text before it is empty, so the parent is given as
    // "/"; "a/b" splits into "a" and "b".
    platform::MakeConfinedDirectory(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
  }
}

// The host name as a Maildir name may hold it: "/" and ":" written as octal escapes.
std::string MaildirHost() {
  char host[256] = {};
  // The size passed leaves out the last byte, which stays zero and so ends the name even when
  // gethostname cuts it short.
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "localhost");
  std::string text;
  for (const char* c = host; *c != '\0'; ++c) {
    if (*c == '/') {
      text += "\\057";
    } else if (*c == ':') {
      text += "\\072";
    } else {
      text += *c;
    }
  }
  return text;
}

bool SetModificationTime(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::string MaildirInfo(message::MessageFlags flags) {
  std::string info = "2,";
  for (const FlagLetter& f : kFlagLetters) {
    if ((flags & FlagBit(f.flag)) != 0) info += f.letter;
  }
  return info;
}

message::MessageFlags FlagsFromMaildirName(std::string_view name) {
  // The search runs from the end, so the last ":2," counts; letters after it that the table lacks
  // are ignored.
  const std::size_t info = name.rfind(":2,");
  if (info == std::string_view::npos) return 0;
  message::MessageFlags flags = 0;
  for (const char c : name.substr(info + 3)) {
    for (const FlagLetter& f : kFlagLetters) {
      if (c == f.letter) flags |= FlagBit(f.flag);
    }
  }
  return flags;
}

MaildirStore::MaildirStore(std::string directory) : directory_(std::move(directory)), host_(MaildirHost()) {
  MakeDirectory(directory_);
  for (const char* sub : {"/tmp", "/new", "/cur"}) MakeDirectory(directory_ + sub);
}

// The count goes up with each call, so two names made by one store within the same microsecond
// still differ; 123456789 ns is written as M123456.
std::string MaildirStore::UniqueName(std::int64_t seconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::to_string(seconds) + ".M" + std::to_string(now.tv_nsec / 1000) + "P" + std::to_string(::getpid()) + "Q" +
         std::to_string(++count_) + "." + host_;
}

std::string MaildirStore::Add(const std::string&, const message::Message& record, const WriteMessageBytes& write,
                              const AnnounceMessage& announce) {
  platform::TemporaryFile file(directory_ + "/tmp");
  write(file.Stream());
  file.Stream().Sync();
  // Closed before its times are set, because a later write would move the modification time again.
  file.Stream().Close();
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // A date of 0 means none; with neither date the file keeps the time it was written.
  if (record.InternalDate != 0) {
    SetModificationTime(file.Path(), record.InternalDate);
  } else if (const platform::DateTime sent = MessageDate(record); sent != 0) {
    platform::SetFileTime(file.Path(), sent);
  }
  const std::string info = ":" + MaildirInfo(record.Flags & ~FlagBit(message::flRecent));
  // Each turn takes a fresh name, so a claim that returns false is not tried again with the same
  // one. The name is announced before the claim, so `announce` may hear several names for one
  // message; the last is the one returned.
  for (;;) {
    const std::string name = UniqueName(now) + info;
    if (announce) announce(name);
    if (file.ClaimName(directory_ + "/cur/" + name)) return directory_ + "/cur/" + name;
  }
}

void MaildirStore::Sync() { platform::SyncDirectory(directory_ + "/cur"); }

}  // namespace qf::exporter
