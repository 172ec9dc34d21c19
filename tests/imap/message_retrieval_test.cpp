// Fetching sizes, headers and whole messages from a peer in memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "imap/errors.h"
#include "memory_peer.h"
#include "message/attachment_file.h"
#include "platform/socket_errors.h"

namespace qf::imap {
namespace {

using message::FlagBit;

// The blank line that ends the header is included, so a test can append body text directly.
constexpr const char* kHeader =
    "From: a@example.org\r\nSubject: Hello\r\nDate: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\n";

// Select brings the client to an open mailbox; the tests then queue one answer per command, with
// tags from C3 on. The three part events are recorded in events_, works_ and last_count_, so a
// test can also check that a fetch raised none of them.
class MessageRetrievalTest : public test::MemoryPeerTest {
 protected:
  // Logged in with INBOX selected: the next tag is C3.
  void Select(std::size_t piece = std::numeric_limits<std::size_t>::max()) {
    // With a PREAUTH greeting Connect(true) sends no LOGIN, so CAPABILITY is C1 and SELECT is C2.
    // `piece` limits how much the peer hands over at a time.
    Peer("* PREAUTH ready\r\n", AtEnd::kSilence, piece).QueueAnswer("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n");
    peer_->QueueAnswer("* 9 EXISTS\r\nC2 OK [READ-WRITE] done\r\n");
    client_.Connect(true);
    ASSERT_TRUE(client_.OpenMailbox("INBOX"));
    client_.OnWorkBeginForPart = [this](ImapClient&, WorkMode, std::int64_t max) { events_.push_back("begin " + std::to_string(max)); };
    // The handler gets the running count, not the bytes added since the last call, so the last
    // value is kept and nothing is summed.
    client_.OnWorkForPart = [this](ImapClient&, WorkMode, std::int64_t n) { last_count_ = n; ++works_; };
    client_.OnWorkEndForPart = [this](ImapClient&, WorkMode) { events_.push_back("end"); };
  }

  std::vector<std::string> events_;
  std::int64_t last_count_ = 0;
  int works_ = 0;
  message::Message message_;
};

TEST_F(MessageRetrievalTest, SizesAndNumbersCheckedFirst) {
  Select();
  // Message numbers start at 1. Zero has to be refused before a command is written: no answer is
  // queued yet, and the first real request below still carries the tag C3.
  EXPECT_THROW(client_.FetchMessageSize(0), NumberInvalidError);
  EXPECT_THROW(client_.FetchMessageHeader(0, message_), NumberInvalidError);
  EXPECT_THROW(client_.FetchMessage(0, message_), NumberInvalidError);
  // The line for message 3 must be skipped; only the size for the number asked for counts.
  peer_->QueueAnswer("* 3 FETCH (FLAGS (\\Seen))\r\n* 7 FETCH (RFC822.SIZE 2048)\r\nC3 OK done\r\n");
  peer_->QueueAnswer("C4 NO no such message\r\n");
  EXPECT_EQ(client_.FetchMessageSize(7), 2048);
  EXPECT_EQ(client_.FetchMessageSize(8), -1);
  // Everything from C3 on is compared, which proves that the refused calls above sent nothing.
  EXPECT_EQ(peer_->Written().substr(peer_->Written().find("C3")), "C3 FETCH 7 (RFC822.SIZE)\r\nC4 FETCH 8 (RFC822.SIZE)\r\n");
}

TEST_F(MessageRetrievalTest, HeaderFetchInterpretsTheHeaderOnly) {
  Select();
  const std::string header = kHeader;
  // The EXISTS line may come in the middle of any reply and must not be taken for the answer. The
  // announced size counts the bytes of the header with its line ends and blank line.
  peer_->QueueAnswer("* 3 EXISTS\r\n* 7 FETCH (RFC822.HEADER {" + std::to_string(header.size()) + "}\r\n" + header +
                     ")\r\nC3 OK FETCH completed\r\n");
  ASSERT_TRUE(client_.FetchMessageHeader(7, message_));
  EXPECT_EQ(message_.Subject, "Hello");
  // The blank line that closes the header is kept as the last entry.
  EXPECT_EQ(message_.Headers.Lines.back(), "");
  // The reply carries no UID, so the field stays empty.
  EXPECT_TRUE(message_.UID.empty());
  EXPECT_TRUE(events_.empty());  // the part events belong to whole messages
}

TEST_F(MessageRetrievalTest, WholeMessageWithFlagsAfterAndUidBeforeTheLiteral) {
  // Pieces of 7 bytes cut through lines and through the literal, and they make the progress event
  // come more than once, which the check on works_ relies on.
  Select(7);
  const std::string text = std::string(kHeader) + ".\r\n.x\r\n..y\r\nbody\r\n";
  peer_->QueueAnswer("* 2 FETCH (FLAGS (\\Answered))\r\n* 7 FETCH (UID 4021 RFC822 {" + std::to_string(text.size()) +
                     "}\r\n" + text + " FLAGS (\\Seen))\r\nC3 OK done\r\n");
  ASSERT_TRUE(client_.FetchMessage(7, message_));
  // The literal is measured by its size, so dots have no meaning: a lone "." does not end the
  // message, and "..y" keeps both dots, unlike in a POP3 transfer.
  EXPECT_EQ(message_.Body, (std::vector<std::string>{".", ".x", "..y", "body"}));
  EXPECT_EQ(message_.UID, "4021");
  // \Seen stands after the literal and must still be picked up; the \Answered of message 2 must
  // not be mixed in.
  EXPECT_EQ(message_.Flags, FlagBit(message::flSeen));
  EXPECT_EQ(events_, (std::vector<std::string>{"begin " + std::to_string(text.size()), "end"}));
  // The count ends exactly at the announced size, so the rest of the line after the literal is not
  // part of it.
  EXPECT_EQ(last_count_, static_cast<std::int64_t>(text.size()));
  EXPECT_GT(works_, 1);
}

TEST_F(MessageRetrievalTest, RefusedFetchLeavesTheRecordAlone) {
  Select();
  message_.Subject = "kept";
  peer_->QueueAnswer("C3 NO Message does not exist\r\n");
  peer_->QueueAnswer("* 5 FETCH (RFC822.HEADER NIL)\r\nC4 OK done\r\n");
  peer_->QueueAnswer("C5 OK noop\r\n");
  EXPECT_FALSE(client_.FetchMessage(7, message_));
  EXPECT_EQ(message_.Subject, "kept");
  EXPECT_FALSE(client_.FetchMessageHeader(5, message_));  // NIL: no header, the reply is read to its end
  // This answer is tagged C5. It is matched only if the NIL reply was read through its own C4
  // line.
  EXPECT_EQ(client_.Noop(), "OK");
  EXPECT_TRUE(events_.empty());
}

TEST_F(MessageRetrievalTest, AHangUpInsideTheLiteralLeavesNoTemporaryFile) {
  Select();
  const std::string text = "MIME-Version: 1.0\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string(500, 'z');
  // The size promises 9000 bytes, but only the short text follows before the peer closes, so the
  // connection ends inside the literal.
  peer_->QueueAnswer("* 7 FETCH (RFC822 {9000}\r\n" + text);
  peer_->SetAtEnd(AtEnd::kClose);
  // Entries of the temporary directory are counted before and after the broken fetch; a file left
  // behind would raise the second number.
  const auto files_before = std::distance(std::filesystem::directory_iterator(message::SystemTempDirectory()), {});
  EXPECT_THROW(client_.FetchMessage(7, message_), platform::ConnectionClosedGracefullyError);
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(client_.State(), ConnectionState::DisconnectedByServer);
  // The end event comes even though the fetch throws, so a progress display that was opened by
  // "begin" can be closed.
  EXPECT_EQ(events_, (std::vector<std::string>{"begin 9000", "end"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(message::SystemTempDirectory()), {}), files_before);
}

}  // namespace
}  // namespace qf::imap

// The whole-message exchange on a real socket, byte for byte.
#include "scripted_session.h"

namespace qf::imap {
namespace {

class ScriptedRetrievalTest : public test::ScriptedSessionTest {};

TEST_F(ScriptedRetrievalTest, WholeMessageWithUidBeforeAndFlagsAfterTheLiteral) {
  // The body has lines that begin with or consist of dots, which have to arrive unchanged over the
  // socket as well.
  const std::string text = std::string(kHeader) + "..leading dots stay\r\n.\r\n" + std::string(40, 'b') + "\r\n";
  // The client asks for UID, FLAGS and RFC822 in this order, but the server may answer in another:
  // here the flags follow the literal. The EXISTS line and the split sending must not disturb the
  // reading.
  server_.Send("* PREAUTH ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n")
      .Expect("C2 SELECT \"INBOX\"")
      .Send("* 7 EXISTS\r\nC2 OK [READ-WRITE] done\r\n")
      .Expect("C3 FETCH 7 (UID FLAGS RFC822)")
      .SendSplit("* 3 EXISTS\r\n* 7 FETCH (UID 4021 RFC822 {" + std::to_string(text.size()) + "}\r\n" + text +
                     " FLAGS (\\Seen))\r\nC3 OK done\r\n",
                 5)
      .Expect("C4 FETCH 7 (RFC822.HEADER)")
      .Send("C4 NO Message does not exist\r\n");
  Start();
  client_.Connect(true);
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  message::Message m;
  ASSERT_TRUE(client_.FetchMessage(7, m));
  EXPECT_EQ(m.UID, "4021");
  EXPECT_EQ(m.Flags, message::FlagBit(message::flSeen));
  EXPECT_EQ(m.Body, (std::vector<std::string>{"..leading dots stay", ".", std::string(40, 'b')}));
  EXPECT_FALSE(client_.FetchMessageHeader(7, m));
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ScriptedRetrievalTest, LeavingMessagesUnreadPeeksAndAsksForTheUid) {
  const std::string text = std::string(kHeader) + "body\r\n";
  const std::string header = kHeader;
  // With LeaveUnread set the requests use BODY.PEEK, which does not set \Seen as fetching RFC822
  // does. The replies name the items BODY[HEADER] and BODY[], without PEEK, and the client has to
  // match them all the same.
  server_.Send("* PREAUTH ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n")
      .Expect("C2 SELECT \"INBOX\"")
      .Send("* 7 EXISTS\r\nC2 OK [READ-WRITE] done\r\n")
      .Expect("C3 FETCH 7 (UID RFC822.SIZE)")
      .Send("* 7 FETCH (UID 4021 RFC822.SIZE 2048)\r\nC3 OK done\r\n")
      .Expect("C4 FETCH 6 (UID RFC822.SIZE)")
      .Send("* 6 FETCH (RFC822.SIZE 10)\r\nC4 OK done\r\n")
      .Expect("C5 FETCH 7 (BODY.PEEK[HEADER])")
      .Send("* 7 FETCH (BODY[HEADER] {" + std::to_string(header.size()) + "}\r\n" + header + ")\r\nC5 OK done\r\n")
      .Expect("C6 FETCH 7 (UID FLAGS BODY.PEEK[])")
      .Send("* 7 FETCH (UID 4021 FLAGS (\\Answered) BODY[] {" + std::to_string(text.size()) + "}\r\n" + text +
            ")\r\nC6 OK done\r\n");
  Start();
  client_.Connect(true);
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  // Set after the mailbox is open: the option changes the FETCH commands, while the folder is
  // still opened with SELECT.
  client_.LeaveUnread = true;
  std::string uid;
  // This overload asks for the UID together with the size, in one command.
  EXPECT_EQ(client_.FetchMessageSize(7, uid), 2048);
  EXPECT_EQ(uid, "4021");
  // uid still holds "4021" from the call before, so the empty result below shows that it is
  // cleared.
  EXPECT_EQ(client_.FetchMessageSize(6, uid), 10);
  EXPECT_EQ(uid, "") << "a server that sends no UID leaves it empty";
  message::Message m;
  ASSERT_TRUE(client_.FetchMessageHeader(7, m));
  EXPECT_EQ(m.Subject, "Hello");
  ASSERT_TRUE(client_.FetchMessage(7, m));
  EXPECT_EQ(m.UID, "4021");
  EXPECT_EQ(m.Flags, message::FlagBit(message::flAnswered)) << "the flags the message has, not \\Seen";
  EXPECT_EQ(m.Body, std::vector<std::string>{"body"});
  client_.Disconnect(false);
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::imap
