// The archive stores: mboxrd quoting as the bytes come, mbox "From " lines and
// the mending of an append cut short, Maildir names and flags.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/wait_slices.h"
#include "exporter/message_file_store.h"
#include "exporter/store_choice.h"
#include "exporter/maildir_store.h"
#include "exporter/mbox_store.h"
#include "exporter/mboxrd_stream.h"
#include "imap/internal_date.h"
#include "test_certificates.h"

namespace qf::exporter {
namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every cut of the input into two writes gives the same output.
TEST(MboxrdStreamTest, QuotesFromLinesAndEndsEveryMessage) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"From a\r\n>From b\r\n>>From c\r\nFrom\r\n>From\r\n", ">From a\n>>From b\n>>>From c\nFrom\n>From\n\n"},
      {"Subject: x\r\n\r\nno end", "Subject: x\n\nno end\n\n"},
      {"a\rb\r\nFrom the\r", "a\rb\n>From the\r\n\n"},  // a lone CR stays a byte of its line
      {"", "\n\n"},
      {"x From y\nFromage\n", "x From y\nFromage\n\n"},
      // The message's own status lines are kept apart, in the header block only.
      {"Status: O\r\nx-status: A\r\nX-Quillfern-Kept-Status: R\r\nStatuses: no\r\n\r\nStatus: body\r\n",
       "X-Quillfern-Kept-Status: O\nX-Quillfern-Kept-x-status: A\nX-Quillfern-Kept-X-Quillfern-Kept-Status: R\n"
       "Statuses: no\n\nStatus: body\n\n"},
  };
  for (const auto& c : cases) {
    const std::string in = c.in;
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
      SCOPED_TRACE(std::string(c.in) + " cut at " + std::to_string(cut));
      platform::MemoryStream target;
      MboxrdStream stream(target);
      stream.Write(in.data(), cut);
      stream.Write(in.data() + cut, in.size() - cut);
      stream.Finish();
      EXPECT_EQ(target.Data(), c.out);
    }
  }
}

// The flags go into Status and X-Status lines at the end of the header block,
// wherever the block ends.
TEST(MboxrdStreamTest, FlagLinesEndTheHeaderBlock) {
  const std::string flags = MboxStatusLines(message::FlagBit(message::flSeen) | message::FlagBit(message::flAnswered) |
                                            message::FlagBit(message::flFlagged));
  EXPECT_EQ(flags, "Status: RO\nX-Status: AF\n");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Subject: x\r\n\r\nbody\r\n\r\nmore\r\n", "Subject: x\nStatus: RO\nX-Status: AF\n\nbody\n\nmore\n\n"},
      {"Subject: x\r\n", "Subject: x\nStatus: RO\nX-Status: AF\n\n"},
      {"Subject: x", "Subject: x\nStatus: RO\nX-Status: AF\n\n"},
  };
  for (const auto& c : cases) {
    platform::MemoryStream target;
    MboxrdStream stream(target, flags);
    stream.Write(std::string_view(c.in));
    stream.Finish();
    EXPECT_EQ(target.Data(), c.out) << c.in;
  }
}

TEST(MboxStoreTest, FromLinesAndAnAppendCutShortIsMended) {
  const test::TempDir temp;
  const std::string path = temp.Path() + "/INBOX.mbox";
  message::Message record;
  record.Headers.Add("Return-Path: <>");
  record.FromList.Add().Address = "ann@example.org";
  record.InternalDate = *imap::ParseInternalDate("1-Dec-2026 10:00:00 +0100");
  EXPECT_EQ(MboxFromLine(record), "From MAILER-DAEMON Tue Dec  1 09:00:00 2026");
  record.Headers.Clear();
  EXPECT_EQ(MboxFromLine(record), "From ann@example.org Tue Dec  1 09:00:00 2026");
  {
    MboxStore store(path);
    store.Add("", record, [](platform::OutputStream& s) { s.Write("Subject: one\r\n\r\nbody\r\n"); });
    store.Sync();
    EXPECT_EQ(store.Notice(), "");
  }
  const std::string whole = FileText(path);
  EXPECT_EQ(whole, "From ann@example.org Tue Dec  1 09:00:00 2026\nSubject: one\n\nbody\n\n");
  // A run killed while it appends (its side file says so): one message not
  // yet synced, one cut in half.
  char side[32];
  std::snprintf(side, sizeof side, "A %020zu\n", whole.size());
  std::ofstream(temp.Path() + "/.INBOX.mbox.length", std::ios::trunc) << side;
  std::ofstream(path, std::ios::app) << "From a Tue Dec  1 09:00:00 2026\nSubject: unsynced\n\nx\n\n"
                                     << "From cut Tue Dec  1 09:00:00 2026\nSubject: half";
  {
    MboxStore store(path);
    EXPECT_NE(store.Notice().find("cut back to its last whole message"), std::string::npos);
    EXPECT_EQ(FileText(path), whole);
    // A message that fails midway leaves nothing of it behind.
    EXPECT_THROW(store.Add("", record,
                           [](platform::OutputStream& s) {
                             s.Write("Subject: two\r\n");
                             throw platform::Error("the connection broke");
                           }),
                 platform::Error);
    EXPECT_EQ(FileText(path), whole);
  }
  // What another program appended after a finished run stays; without a
  // last line end it gets one before the next message.
  std::ofstream(path, std::ios::app) << "From x Tue Dec  1 09:00:00 2026\nno end";
  MboxStore store(path);
  EXPECT_EQ(store.Notice(), "");
  store.Add("", record, [](platform::OutputStream& s) { s.Write("Subject: three\r\n\r\nx\r\n"); });
  EXPECT_EQ(FileText(path).substr(whole.size(), 46), "From x Tue Dec  1 09:00:00 2026\nno end\n\nFrom a");
}

// A side file that says "appending" is trusted only for the file it names
// and where an append of this store's begins: another program's mail stays.
TEST(MboxStoreTest, OnlyAnAppendOfOursIsEverCutBack) {
  const test::TempDir temp;
  const std::string path = temp.Path() + "/Box.mbox";
  const std::string side = temp.Path() + "/.Box.mbox.length";
  const std::string mail = "From a Tue Dec  1 09:00:00 2026\nSubject: theirs\n\nx\n\n";
  const auto appending_at = [&](std::size_t offset, unsigned long long inode) {
    char record[64];
    std::snprintf(record, sizeof record, "A %020zu %020llu\n", offset, inode);
    std::ofstream(side, std::ios::trunc) << record;
  };
  struct stat info {};
  // The mbox was replaced by another file since (rotated): left alone.
  std::ofstream(path) << mail << mail;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  appending_at(mail.size(), static_cast<unsigned long long>(info.st_ino) + 1);
  {
    MboxStore store(path);
    EXPECT_NE(store.Notice().find("was changed by another program"), std::string::npos) << store.Notice();
  }
  EXPECT_EQ(FileText(path), mail + mail);
  // No message of ours begins there: left alone.
  appending_at(mail.size() - 3, static_cast<unsigned long long>(info.st_ino));
  { MboxStore store(path); }
  EXPECT_EQ(FileText(path), mail + mail);
  // An append of ours, in this very file: cut back.
  appending_at(mail.size(), static_cast<unsigned long long>(info.st_ino));
  { MboxStore store(path); }
  EXPECT_EQ(FileText(path), mail);
}

TEST(MaildirStoreTest, NamesCarryTheFlagsAndFileTimesTheServersDate) {
  EXPECT_EQ(MaildirInfo(0), "2,");
  const message::MessageFlags all = message::FlagBit(message::flSeen) | message::FlagBit(message::flDraft) |
                                    message::FlagBit(message::flAnswered) | message::FlagBit(message::flFlagged) |
                                    message::FlagBit(message::flDeleted);
  EXPECT_EQ(MaildirInfo(all), "2,DFRST");
  EXPECT_EQ(FlagsFromMaildirName("1.M2P3.host:2,DFRST"), all);
  EXPECT_EQ(FlagsFromMaildirName("1.M2P3.host"), 0);

  const test::TempDir temp;
  MaildirStore store(temp.Path() + "/md");
  message::Message record;
  record.Flags = message::FlagBit(message::flSeen) | message::FlagBit(message::flRecent);
  record.InternalDate = 1764579600;
  const std::string path = store.Add("", record, [](platform::OutputStream& s) { s.Write("Subject: m\r\n\r\nx\r\n"); });
  EXPECT_EQ(fs::path(path).parent_path().filename(), "cur");
  EXPECT_TRUE(path.ends_with(":2,S")) << path;  // \Recent is no Maildir flag
  EXPECT_EQ(FileText(path), "Subject: m\r\n\r\nx\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1764579600);
  EXPECT_TRUE(fs::is_empty(temp.Path() + "/md/tmp"));
  EXPECT_TRUE(fs::is_directory(temp.Path() + "/md/new"));
}

// What each store announces before a message is visible, and how a later
// run tells from it whether the message got there whole.
TEST(StoreHoldsTest, AnAnnouncedMessageIsFoundOnlyWhenItIsThereWhole) {
  const test::TempDir temp;
  const std::string d = temp.Path();
  message::Message record;
  const auto write = [](platform::OutputStream& s) { s.Write("Subject: m\r\n\r\nx\r\n"); };
  std::vector<std::string> heard;
  const auto announce = [&](const std::string& token) { heard.push_back(token); };
  // Message files: size and name, the name taken only after it was said.
  std::ofstream(d + "/m.eml") << "taken";
  AddMessageFile(d, "m.eml", record, write, announce);
  ASSERT_EQ(heard, std::vector<std::string>{"17 m (2).eml"});
  EXPECT_TRUE(StoreHolds(ArchiveFormat::kEml, d, "", heard[0]));
  EXPECT_FALSE(StoreHolds(ArchiveFormat::kEml, d, "", "18 m (2).eml")) << "another size";
  EXPECT_FALSE(StoreHolds(ArchiveFormat::kEml, d, "", "17 m (3).eml"));
  // A Maildir: the name in cur/.
  MaildirStore maildir(d + "/md");
  const std::string path = maildir.Add("", record, write, announce);
  EXPECT_EQ(d + "/md/cur/" + heard[1], path);
  EXPECT_TRUE(StoreHolds(ArchiveFormat::kMaildir, d + "/md", "", heard[1]));
  EXPECT_FALSE(StoreHolds(ArchiveFormat::kMaildir, d + "/md", "", heard[1] + "x"));
  // An mbox: where the append ends, there once the length beside it is synced.
  {
    MboxStore mbox(d + "/a.mbox");
    mbox.Add("", record, write, announce);
    EXPECT_FALSE(StoreHolds(ArchiveFormat::kMbox, d, "a.mbox", heard[2])) << "not synced yet";
    mbox.Sync();
    EXPECT_TRUE(StoreHolds(ArchiveFormat::kMbox, d, "a.mbox", heard[2]));
    mbox.Add("", record, write, announce);  // a second append begins where the first ended
    EXPECT_TRUE(StoreHolds(ArchiveFormat::kMbox, d, "a.mbox", heard[2]));
    EXPECT_FALSE(StoreHolds(ArchiveFormat::kMbox, d, "a.mbox", heard[3]));
  }
  EXPECT_TRUE(StoreHolds(ArchiveFormat::kMbox, d, "a.mbox", heard[3])) << "closing syncs";
}

// Another program holds the mbox's lock for as long as it likes: a stop ends
// the wait for it at once.
TEST(MboxStoreTest, AStopEndsTheWaitForALockAnotherProgramHolds) {
  const test::TempDir temp;
  const std::string path = temp.Path() + "/held.mbox";
  std::ofstream(path) << "";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_SETLK, &lock);
    ::write(ready[1], "x", 1);
    ::sleep(30);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  {
    const platform::WaitSlices stop_soon([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); });
    EXPECT_THROW(MboxStore store(path), platform::Error);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(InternalDateTest, ReadsAndWritesTheServersForm) {
  EXPECT_EQ(imap::ParseInternalDate("17-Jul-1996 02:44:25 -0700"), 837596665);
  EXPECT_EQ(imap::ParseInternalDate(" 7-Jul-1996 02:44:25 +0000"), 836707465);
  for (const char* bad : {"", "31-Feb-2026 00:00:00 +0000", "17-Jux-1996 02:44:25 -0700", "17-Jul-1996 02:44:25",
                          "17-Jul-1996 24:00:00 +0000"}) {
    EXPECT_FALSE(imap::ParseInternalDate(bad)) << bad;
  }
  EXPECT_EQ(imap::FormatInternalDate(837596665), "17-Jul-1996 09:44:25 +0000");
}

}  // namespace
}  // namespace qf::exporter
