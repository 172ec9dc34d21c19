// What a restore finds in its sources and the bytes it appends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "restore/restore_run.h"
#include "restore/restore_sources.h"
#include "test_certificates.h"

namespace qf::restore {
namespace {

namespace fs = std::filesystem;
using message::FlagBit;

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
  const std::vector<SourceMessage> found = FindSourceMessages({mbox});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Flags, FlagBit(message::flSeen) | FlagBit(message::flAnswered) | FlagBit(message::flFlagged));
  EXPECT_EQ(found[0].InternalDate, 1796115600);
  EXPECT_EQ(found[1].InternalDate, 1796115600 + 86400 + 5405);
  EXPECT_EQ(found[1].Where(), mbox + ", message 2");
  EXPECT_EQ(LoadSourceMessage(found[0]), "Subject: one\r\n\r\nFrom the start\r\n>From quoted\r\nFrom? no\r\n");
  EXPECT_EQ(LoadSourceMessage(found[1]), "Subject: two\r\n\r\nStatus: RO stays in the body\r\nno end\r\n");
}

// A tree: a Maildir with a Maildir++ subfolder, and message files beside
// hidden ones (state, lock, temporary files) that are no messages.
TEST(RestoreSourcesTest, DirectoriesMaildirsAndTheirTrees) {
  const test::TempDir temp;
  const std::string d = temp.Path();
  WriteFile(d + "/md/cur/1.M1P1.h:2,FS", "Subject: a\r\n\r\nx\r\n");
  WriteFile(d + "/md/new/2.M2P1.h", "Subject: b\r\n\r\nx\r\n");
  WriteFile(d + "/md/tmp/3.M3P1.h", "half");
  WriteFile(d + "/md/dovecot-uidlist", "3 V1 N4\n");
  WriteFile(d + "/md/.Sub/cur/4.M4P1.h:2,", "Subject: c\r\n\r\nx\r\n");
  WriteFile(d + "/files/1.eml", "Subject: d\n\nlf only\n");
  WriteFile(d + "/files/.quillfern-state", "Quillfern export state 1\n");
  std::vector<SourceMessage> found = FindSourceMessages({d + "/md", d + "/files"});
  std::vector<std::string> names;
  for (const SourceMessage& m : found) names.push_back(fs::path(m.Path).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"2.M2P1.h", "1.M1P1.h:2,FS", "4.M4P1.h:2,", "1.eml"}));
  EXPECT_EQ(found[1].Flags, FlagBit(message::flFlagged) | FlagBit(message::flSeen));
  EXPECT_EQ(LoadSourceMessage(found[3]), "Subject: d\r\n\r\nlf only\r\n");
  EXPECT_THROW(FindSourceMessages({d + "/missing"}), platform::Error);
}

TEST(RestoreSourcesTest, CopiesOfAMessageHaveOneKey) {
  const std::string with_id = "Message-ID: <a@x>\r\nSubject: s\r\n\r\nbody\r\n";
  EXPECT_EQ(MessageKey(with_id), MessageKey("Subject: s\r\nMessage-ID: <a@x>\r\n\r\nbody\r\n"));
  EXPECT_NE(MessageKey(with_id), MessageKey("Message-ID: <a@x>\r\nSubject: s\r\n\r\nbody!\r\n"));  // another size
  EXPECT_EQ(MessageKey("Subject: s\r\n\r\nbody\r\n"), MessageKey("Subject: s\r\n\r\nbody\r\n"));
  EXPECT_NE(MessageKey("Subject: s\r\n\r\nbody\r\n"), MessageKey("Subject: t\r\n\r\nbody\r\n"));
}

}  // namespace
}  // namespace qf::restore
