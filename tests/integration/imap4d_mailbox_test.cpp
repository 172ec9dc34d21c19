// Listing, selecting and sizing folders of GNU Mailutils imap4d, a server that
// sends names holding '"' or '\' as literals.
#include <gtest/gtest.h>

#include <algorithm>

#include "imap/imap_client.h"
#include "imap4d_server.h"
#include "platform/plain_socket_handler.h"

namespace qf {
namespace {

using imap::StringList;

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
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  for (const Folder& f : folders) {
    SCOPED_TRACE(f.shown);
    ASSERT_TRUE(client.OpenMailbox(f.shown));
    EXPECT_EQ(client.CurrentMailbox().MessageCount, static_cast<std::int32_t>(f.messages.size()));
    EXPECT_FALSE(client.CurrentMailbox().ReadOnly);  // said only in the tagged completion
    std::int64_t bytes = 0;
    for (const std::string& m : f.messages) bytes += static_cast<std::int64_t>(m.size());
    EXPECT_EQ(client.FetchMailboxSize(), bytes);
  }
  client.Disconnect(true);
  EXPECT_FALSE(client.Connected());
}

}  // namespace
}  // namespace qf
