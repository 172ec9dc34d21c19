// Listing, selecting and sizing real mailboxes on the private Dovecot.
#include <gtest/gtest.h>

#include <algorithm>

#include "dovecot_server.h"
#include "imap/imap_client.h"
#include "platform/plain_socket_handler.h"

namespace qf {
namespace {

using imap::ImapClient;
using imap::StringList;

// Checks the IMAP client's folder calls against a real server: the decoded list of names, the
// opening of folders, and the count and size reported for them. The suite fills one server with
// known messages and with folders whose names are awkward to encode, and each test connects a
// client of its own without encryption. Expected sizes come from the same generated text that was
// delivered.
std::string MessageText(int number, std::size_t body_lines) {
  std::string text = "From: Sender <sender@example.org>\r\nTo: alice@example.org\r\n"
                     "Subject: Message " + std::to_string(number) + "\r\n"
                     "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\n";
  for (std::size_t i = 0; i < body_lines; ++i) text += "Line " + std::to_string(i) + " of the body.\r\n";
  return text;
}

class DovecotMailboxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::DovecotServer();
    const char* user = test::DovecotServer::kUser;
    for (int i = 1; i <= 3; ++i) {
      // Bodies of 40, 80 and 120 lines give three different sizes, so counting one message three
      // times cannot produce the right sum.
      const std::string text = MessageText(i, static_cast<std::size_t>(i * 40));
      server_->AddMessage(user, "", text);
      inbox_bytes_ += static_cast<std::int64_t>(text.size());
    }
    server_->AddFolder(user, "Work");
    server_->AddFolder(user, "Work.2012");
    server_->AddMessage(user, "Work.2012", MessageText(9, 1));
    // Stored under its modified UTF-7 name; the tests list and open it by the decoded UTF-8 one.
    server_->AddFolder(user, "Entw&APw-rfe");
    // Quotes and backslashes must be escaped inside an IMAP quoted string; this name and the next
    // test that in the listing and in the open command.
    server_->AddFolder(user, "Say \"hi\"");
    server_->AddFolder(user, "back\\slash");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    client_.SetIOHandler(&handler_);
    client_.Host = "127.0.0.1";
    client_.Port = server_->ImapPort();
    client_.Username = test::DovecotServer::kUser;
    client_.Password = platform::Secret(test::DovecotServer::kPassword);
    // When this fails, gtest skips the test body but still calls TearDown.
    ASSERT_TRUE(client_.Connect(true));
  }
  void TearDown() override { client_.Disconnect(true); }

  static test::DovecotServer* server_;
  static std::int64_t inbox_bytes_;
  // Declared before client_, which is given a pointer to it, so that it is destroyed after the
  // client.
  platform::PlainSocketHandler handler_;
  ImapClient client_;
};

test::DovecotServer* DovecotMailboxTest::server_ = nullptr;
std::int64_t DovecotMailboxTest::inbox_bytes_ = 0;

bool Listed(const StringList& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(DovecotMailboxTest, ListsEveryFolderDecoded) {
  StringList names;
  ASSERT_TRUE(client_.FetchMailboxNames(names));
  for (const char* name : {"INBOX", "Work", "Work.2012", "Entw\xC3\xBCrfe", "Say \"hi\"", "back\\slash"}) {
    EXPECT_TRUE(Listed(names, name)) << name << " not in " << ::testing::PrintToString(names);
  }
  EXPECT_EQ(client_.MailBoxSeparator, '.');
}

TEST_F(DovecotMailboxTest, OpensEachFolderWithItsCountAndSize) {
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  EXPECT_EQ(client_.CurrentMailbox().MessageCount, 3);
  EXPECT_NE(client_.CurrentMailbox().UIDValidity, 0u);
  EXPECT_EQ(client_.FetchMailboxSize(), inbox_bytes_);

  ASSERT_TRUE(client_.OpenMailbox("Work.2012"));
  EXPECT_EQ(client_.CurrentMailbox().MessageCount, 1);
  EXPECT_EQ(client_.FetchMailboxSize(), static_cast<std::int64_t>(MessageText(9, 1).size()));

  for (const char* name : {"Entw\xC3\xBCrfe", "Say \"hi\"", "back\\slash"}) {
    ASSERT_TRUE(client_.OpenMailbox(name)) << name;
    EXPECT_EQ(client_.CurrentMailbox().MessageCount, 0) << name;
    EXPECT_EQ(client_.CurrentMailbox().Name, name);
    // The server would refuse 1:* on an empty folder; its size is known without asking.
    EXPECT_EQ(client_.FetchMailboxSize(), 0) << name;
  }
  EXPECT_FALSE(client_.OpenMailbox("No such folder"));
  // A refused open must leave the record of the current folder alone: it still names the last one
  // the loop opened.
  EXPECT_EQ(client_.CurrentMailbox().Name, "back\\slash");
}

}  // namespace
}  // namespace qf
