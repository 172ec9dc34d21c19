// Listing, selecting, sizing and exporting folders of GNU Mailutils imap4d, a
// server that sends names holding '"' or '\' as literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "exporter/export_run.h"
#include "file_text.h"
#include "test_certificates.h"

#include "imap/imap_client.h"
#include "imap4d_server.h"
#include "platform/plain_socket_handler.h"

namespace qf {
namespace {

using imap::StringList;

// Runs the client and the exporter against imap4d folders filled with generated messages, so the
// expected counts, sizes and subjects are computed from the same texts. The number given here ends
// up in the subject and the line count sets the length, which makes folders and messages
// distinguishable. One test lists, opens and sizes every folder; the other exports one inbox twice
// into the same directory. Both skip when imap4d is not installed, and both add their folders
// before the client connects.
std::string Message(int number, int lines) {
  std::string text = "From: Sender <sender@example.org>\r\nTo: alice@example.org\r\nSubject: Message " +
                     std::to_string(number) + "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\n";
  for (int i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of the body.\r\n";
  return text;
}

TEST(Imap4dMailboxTest, ListsOpensAndSizesEveryFolderWhateverItsName) {
  if (!test::Imap4dServer::Available()) GTEST_SKIP() << "imap4d is not installed";
  struct Folder {
    std::string stored;   // the mbox file name (modified UTF-7)
    std::string shown;    // what the client lists
    std::vector<std::string> messages;
  };
  // Each odd name tests one hazard: a quote, a backslash, a space at either end, a non-ASCII
  // letter. "Notes " and "Notes" hold one and three messages, so trimming the name would open the
  // wrong folder and give the wrong count.
  const std::vector<Folder> folders = {
      {"INBOX", "INBOX", {Message(1, 3), Message(2, 40)}},
      {"Say \"hi\"", "Say \"hi\"", {Message(3, 5)}},
      {"back\\slash", "back\\slash", {Message(4, 6)}},
      {"Notes ", "Notes ", {Message(5, 7)}},
      {"Notes", "Notes", {Message(6, 8), Message(7, 9), Message(8, 1)}},
      {" Lead", " Lead", {Message(9, 2)}},
      {"Entw&APw-rfe", "Entw\xC3\xBCrfe", {Message(10, 4)}},
  };
  test::Imap4dServer server;
  for (const Folder& f : folders) server.AddFolder(f.stored, f.messages);

  platform::PlainSocketHandler handler;
  imap::ImapClient client;
  client.SetIOHandler(&handler);
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  ASSERT_TRUE(client.Connect(true));
  ASSERT_EQ(client.State(), imap::ConnectionState::Authenticated);

  StringList names;
  ASSERT_TRUE(client.FetchMailboxNames(names));
  StringList expected;
  for (const Folder& f : folders) expected.push_back(f.shown);
  // Sorting both sides makes the server's listing order irrelevant, while a missing or repeated
  // name still fails the comparison.
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  for (const Folder& f : folders) {
    SCOPED_TRACE(f.shown);
    ASSERT_TRUE(client.OpenMailbox(f.shown));
    EXPECT_EQ(client.CurrentMailbox().MessageCount, static_cast<std::int32_t>(f.messages.size()));
    EXPECT_FALSE(client.CurrentMailbox().ReadOnly);  // said only in the tagged completion
    std::int64_t bytes = 0;
    // The texts use CRLF line ends, so the plain sum of their lengths is the size the server
    // should report.
    for (const std::string& m : f.messages) bytes += static_cast<std::int64_t>(m.size());
    EXPECT_EQ(client.FetchMailboxSize(), bytes);
  }
  client.Disconnect(true);
  EXPECT_FALSE(client.Connected());
}

// Keeps the warnings and drops all other output, so that a test can demand an export without
// warnings.
class Warnings final : public exporter::ExportObserver {
 public:
  void LogInfo(const std::string&) override {}
  void LogWarning(const std::string& text) override { lines.push_back(text); }
  void BeginProgress(const std::string&, int, int) override {}
  void StepProgress(int) override {}
  void EndProgress() override {}
  std::vector<std::string> lines;
};

TEST(Imap4dMailboxTest, ExportsByUidAndLeavesOutWhatWasExportedBefore) {
  if (!test::Imap4dServer::Available()) GTEST_SKIP() << "imap4d is not installed";
  const std::vector<std::string> messages = {Message(1, 3), Message(2, 40), Message(3, 7)};
  test::Imap4dServer server;
  server.AddFolder("INBOX", messages);
  test::TempDir dir;
  platform::PlainSocketHandler handler;
  imap::ImapClient client;
  client.SetIOHandler(&handler);
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.LeaveUnread = true;
  ASSERT_TRUE(client.Connect(true));
  Warnings observer;
  // The first pass exports 3 messages with 3 - 3 = 0 exported before; the second exports 0 with 3
  // - 0 = 3.
  for (const int expected : {3, 0}) {
    ASSERT_TRUE(client.OpenMailbox("INBOX"));
    // A new run object for each pass, so it cannot remember the first pass itself. Fetching 2 at a
    // time splits the three messages into a full batch and a remainder.
    exporter::ExportRun run(client, observer, exporter::LocaleFormats(),
                            {.FileNamePattern = "%UID%.eml", .OnlyNew = true, .MessagesPerFetch = 2}, 1);
    EXPECT_EQ(run.Run(dir.Path()), expected);
    EXPECT_TRUE(run.Complete());
    EXPECT_EQ(run.Counts().ExportedBefore, 3 - expected);
  }
  EXPECT_TRUE(observer.lines.empty()) << observer.lines.front();
  std::set<std::string> subjects;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    // Other files in the directory are passed over; only exported messages count.
    if (entry.path().extension() != ".eml") continue;
    const std::string text = test::FileText(entry.path().string());
    // "Subject: Message 1" is 18 characters long, which fits single-digit numbers only. If the
    // header were missing, substr would throw std::out_of_range.
    subjects.insert(text.substr(text.find("Subject: "), 18));
  }
  EXPECT_EQ(subjects, (std::set<std::string>{"Subject: Message 1", "Subject: Message 2", "Subject: Message 3"}));
  client.Disconnect(true);
}

}  // namespace
}  // namespace qf
