// What a restore finds in its sources and the bytes it appends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "exporter/mbox_store.h"
#include "restore/restore_run.h"
#include "restore/restore_sources.h"
#include "test_certificates.h"

namespace qf::restore {
namespace {

namespace fs = std::filesystem;
using message::FlagBit;

// Makes the parent directories first, so that a test can write a deep path such as md/.Sub/cur/x
// in one call.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// An mbox file: messages parted at "From " lines after an empty line, quoting
// taken off, the Status lines turned into flags and taken out, LF made CR LF.
TEST(RestoreSourcesTest, MboxMessagesComeBackAsTheyWereSent) {
  const test::TempDir temp;
  const std::string mbox = temp.Path() + "/a.mbox";
  WriteFile(mbox,
            "From ann@example.org Tue Dec  1 09:00:00 2026\nSubject: one\nStatus: RO\nX-Status: AF\n\n"
            ">From the start\n>>From quoted\nFrom? no\n\n"
            "From MAILER-DAEMON Wed Dec  2 10:30:05 2026\nSubject: two\n\nStatus: RO stays in the body\nno end\n\n");
  std::vector<std::string> warnings;
  const std::vector<SourceMessage> found = FindSourceMessages({mbox}, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  ASSERT_EQ(found.size(), 2u);
  // R in "Status: RO" gives seen, A and F in "X-Status: AF" give answered and flagged; the O adds
  // no flag.
  EXPECT_EQ(found[0].Flags, FlagBit(message::flSeen) | FlagBit(message::flAnswered) | FlagBit(message::flFlagged));
  EXPECT_EQ(found[0].InternalDate, 1796115600);
  // The dates come from the "From " lines, read as UTC: the second is one day (86400 s) and
  // 1:30:05 (5405 s) after the first.
  EXPECT_EQ(found[1].InternalDate, 1796115600 + 86400 + 5405);
  EXPECT_EQ(found[1].Where(), mbox + ", message 2");
  // One ">" comes off each quoted line, so ">>From quoted" keeps one. "From? no" lacks the space
  // after "From" and is left alone. The empty line before the next "From " line belongs to the
  // mbox format, not to the message.
  EXPECT_EQ(LoadSourceMessage(found[0]), "Subject: one\r\n\r\nFrom the start\r\n>From quoted\r\nFrom? no\r\n");
  // Past the empty line that ends the header, "Status:" is ordinary text and must survive.
  EXPECT_EQ(LoadSourceMessage(found[1]), "Subject: two\r\n\r\nStatus: RO stays in the body\r\nno end\r\n");
}

// A message with status lines of its own, from a sender with raw 8-bit
// bytes, archived in an mbox: mail readers see the server's flags on an ASCII
// "From " line, and a restore gives the message back byte for byte.
TEST(RestoreSourcesTest, AnMboxShowsTheServersFlagsAndGivesTheMessageBackAsItWas) {
  const test::TempDir temp;
  const std::string mbox = temp.Path() + "/a.mbox";
  // The sender's own Status, X-Status and X-Quillfern-Kept-Status fields clash with names an
  // archive may use itself, so they show whether the store can tell its own lines from the
  // message's.
  const std::string own = "From: J\xF6rg <j\xF6rg@example.org>\r\nSubject: own\r\nStatus: RO\r\nX-Status: D\r\n"
                          "X-Quillfern-Kept-Status: mine\r\n\r\nStatus: body\r\n";
  // The record stands for what the server knows: flagged and nothing else, while the message's own
  // "Status: RO" would claim it was seen.
  message::Message record;
  record.FromList.Add().Address = "j\xF6rg@example.org";
  record.Flags = FlagBit(message::flFlagged);
  record.InternalDate = 1796115600;
  {
    exporter::MboxStore store(mbox);
    store.Add("", record, [&](platform::OutputStream& s) { s.Write(own); });
    // Sync and the end of this block finish the store's work before the file is read back below.
    store.Sync();
  }
  std::vector<std::string> warnings;
  const std::vector<SourceMessage> found = FindSourceMessages({mbox}, warnings);
  ASSERT_EQ(found.size(), 1u);
  // Seen must not appear here: the flags come from the record, not from the sender's lines.
  EXPECT_EQ(found[0].Flags, FlagBit(message::flFlagged));
  EXPECT_EQ(LoadSourceMessage(found[0]), own);
  // Only the cross-check with Python's mailbox module is skipped; the expectations above have
  // already run.
  if (std::system("python3 -c 'import mailbox' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
  const std::string out = temp.Path() + "/read";
  // Writes the sender on the "From " line and the flag letters that Python reads from the status
  // lines, parted by a space.
  const std::string script = "import mailbox,sys\n"
                             "m = next(iter(mailbox.mbox(sys.argv[1])))\n"
                             "open(sys.argv[2], 'w').write(m.get_from().split()[0] + ' ' + m.get_flags())\n";
  WriteFile(temp.Path() + "/read.py", script);
  ASSERT_EQ(std::system(("python3 " + temp.Path() + "/read.py " + mbox + " " + out).c_str()), 0);
  std::ifstream in(out);
  std::string seen;
  std::getline(in, seen);
  // The sender's address has a raw 8-bit byte, so MAILER-DAEMON stands in its place. F alone is
  // flagged; an R or D here would have leaked from the message's own status lines.
  EXPECT_EQ(seen, "MAILER-DAEMON F");
}

// A tree: a Maildir with a Maildir++ subfolder, and message files beside
// hidden ones (state, lock, temporary files) that are no messages.
TEST(RestoreSourcesTest, DirectoriesMaildirsAndTheirTrees) {
  const test::TempDir temp;
  const std::string d = temp.Path();
  // In a Maildir name the letters after ":2," are the flags: F is flagged and S is seen.
  WriteFile(d + "/md/cur/1.M1P1.h:2,FS", "Subject: a\r\n\r\nx\r\n");
  WriteFile(d + "/md/new/2.M2P1.h", "Subject: b\r\n\r\nx\r\n");
  // A file in tmp is a delivery not yet finished, so it must be passed over, and without a
  // warning.
  WriteFile(d + "/md/tmp/3.M3P1.h", "half");
  WriteFile(d + "/md/dovecot-uidlist", "3 V1 N4\n");
  WriteFile(d + "/md/.Sub/cur/4.M4P1.h:2,", "Subject: c\r\n\r\nx\r\n");
  WriteFile(d + "/files/1.eml", "Subject: d\n\nlf only\n");
  WriteFile(d + "/files/.quillfern-state", "Quillfern export state 1\n");
  std::vector<std::string> warnings;
  std::vector<SourceMessage> found = FindSourceMessages({d + "/md", d + "/files"}, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  std::vector<std::string> names;
  for (const SourceMessage& m : found) names.push_back(fs::path(m.Path).filename().string());
  // The order is part of the expectation: new before cur, then the subfolder, then the second
  // source. The checks below index into it, so found[1] is the "FS" message and found[3] is 1.eml.
  EXPECT_EQ(names, (std::vector<std::string>{"2.M2P1.h", "1.M1P1.h:2,FS", "4.M4P1.h:2,", "1.eml"}));
  EXPECT_EQ(found[1].Flags, FlagBit(message::flFlagged) | FlagBit(message::flSeen));
  EXPECT_EQ(LoadSourceMessage(found[3]), "Subject: d\r\n\r\nlf only\r\n");
  // A source that does not exist is an error, unlike unsuitable things found inside one, which
  // only give warnings.
  EXPECT_THROW(FindSourceMessages({d + "/missing"}, warnings), platform::Error);
}

// Nothing outside the source is read, nothing that is no message is sent:
// each thing left out gets its warning, and the walk ends.
TEST(RestoreSourcesTest, LinksSpecialFilesAndNonMessagesAreLeftOutWithAWarning) {
  const test::TempDir temp;
  const std::string d = temp.Path() + "/src";
  const std::string outside = temp.Path() + "/secret.txt";
  WriteFile(outside, "Subject: private\n\nnot in the source\n");
  WriteFile(d + "/1.eml", "Subject: kept\r\n\r\nx\r\n");
  WriteFile(d + "/empty.eml", "");
  // The length is given because the literal holds NUL bytes; without it the string would end after
  // 8 of its 10 bytes.
  WriteFile(d + "/noise.bin", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  WriteFile(d + "/no-from.mbox", "Subject: a\n\nbody\n");
  // The first message is good and the second begins with control bytes, so the file gives one
  // message and one warning.
  WriteFile(d + "/mixed.mbox", "From a Tue Dec  1 09:00:00 2026\nSubject: ok\n\nx\n\n"
                               "From b Tue Dec  1 09:00:00 2026\n\x01\x02 garbage\n\n");
  WriteFile(d + "/md/cur/1.h:2,S", "Subject: md\r\n\r\nx\r\n");
  fs::create_symlink(outside, d + "/md/cur/2.h:2,S");
  fs::create_symlink(outside, d + "/link.eml");
  fs::create_directories(d + "/loop");
  // "again" points at its own directory and "up" at the source's root; a walk that followed either
  // would come round to the same place again.
  fs::create_directory_symlink(".", d + "/loop/again");
  fs::create_directory_symlink("..", d + "/loop/up");
  // Opening a FIFO for reading blocks until a writer comes, so the test would hang if the file
  // type were not checked before opening.
  ASSERT_EQ(::mkfifo((d + "/pipe.eml").c_str(), 0600), 0);
  std::vector<std::string> warnings;
  const std::vector<SourceMessage> found = FindSourceMessages({d}, warnings);
  std::vector<std::string> names;
  for (const SourceMessage& m : found) names.push_back(fs::path(m.Path).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"1.eml", "1.h:2,S", "mixed.mbox"}));
  // Looks for a warning that begins with the path and holds the reason. The space after the path
  // keeps it from matching a longer path with the same beginning.
  const auto warned = [&](const std::string& path, const std::string& why) {
    for (const std::string& w : warnings) {
      if (w.starts_with(path + " ") && w.find(why) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(warned(d + "/link.eml", "is a symbolic link, which is not followed")) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(warned(d + "/md/cur/2.h:2,S", "symbolic link"));
  EXPECT_TRUE(warned(d + "/loop/again", "symbolic link"));
  EXPECT_TRUE(warned(d + "/pipe.eml", "is no regular file"));
  EXPECT_TRUE(warned(d + "/empty.eml", "is empty"));
  EXPECT_TRUE(warned(d + "/noise.bin", "is no message"));
  EXPECT_TRUE(warned(d + "/no-from.mbox", "is no mbox file"));
  EXPECT_TRUE(warned(d + "/mixed.mbox, message 2", "is no message"));
  // The eight warnings checked above and the one for loop/up; a further one would mean that
  // something was wrongly left out or reported twice.
  EXPECT_EQ(warnings.size(), 9u) << ::testing::PrintToString(warnings);
}

// A name needs at least one character and may hold no space or control character, but spaces right
// before the colon are allowed, as in "Received :from". A leading space marks a folded line, not a
// new field.
TEST(RestoreSourcesTest, AHeaderFieldBeginsAMessage) {
  for (const char* line : {"Subject: x", "X-Y:", "Received :from", "From: a"}) EXPECT_TRUE(IsHeaderFieldLine(line)) << line;
  for (const char* line : {"", ": x", "no colon here", "From a Tue", "\x01:", " Subject: x", "Sub ject: x"}) {
    EXPECT_FALSE(IsHeaderFieldLine(line)) << line;
  }
}

// Any copy an export made of a message (rewritten, with other line ends, an
// mbox's) has the key of the server's; another message under the same
// Message-ID has another.
TEST(RestoreSourcesTest, CopiesOfAMessageHaveOneKey) {
  const std::string with_id =
      "Message-ID: <a@x>\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\nFrom: Ann <ann@example.org>\r\n\r\nbody\r\n";
  // This copy has its fields in another order, a folded From, an added Content-Type and no line
  // end after the body, and still must give the same key.
  EXPECT_EQ(MessageKey(with_id), MessageKey("From: Ann\r\n <ann@example.org>\r\nMessage-ID: <a@x>\r\n"
                                            "Date: Tue, 1 Dec 2026 09:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n"
                                            "body"));
  // The Message-ID alone is not enough: another From, and below another Date, must each change the
  // key.
  EXPECT_NE(MessageKey(with_id), MessageKey("Message-ID: <a@x>\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n"
                                            "From: Bob <bob@example.org>\r\n\r\nbody\r\n"));
  EXPECT_NE(MessageKey(with_id), MessageKey("Message-ID: <a@x>\r\nDate: Wed, 2 Dec 2026 09:00:00 +0000\r\n"
                                            "From: Ann <ann@example.org>\r\n\r\nbody\r\n"));
  // Without a Message-ID there must still be a key, the same for equal messages and different when
  // the subject differs.
  EXPECT_EQ(MessageKey("Subject: s\r\n\r\nbody\r\n"), MessageKey("Subject: s\r\n\r\nbody\r\n"));
  EXPECT_NE(MessageKey("Subject: s\r\n\r\nbody\r\n"), MessageKey("Subject: t\r\n\r\nbody\r\n"));
}

}  // namespace
}  // namespace qf::restore
