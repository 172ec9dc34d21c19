// Reading replies from a peer in memory: literals inside responses, stray input
// between commands, and what an error in the middle of a reply does.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "imap/exchange.h"
#include "memory_peer.h"
#include "platform/socket_errors.h"

namespace qf::imap {
namespace {

// Plays canned server bytes to a real client from memory and checks what it returns, what it
// wrote, which state it ends in and how often it reported a disconnect. A test queues each answer
// before it makes the call that reads it. ConnectPreauth gets past the log-in and uses up tag C1,
// so queued answers to later commands have to carry C2, C3 and so on. When the queued bytes run
// out, the AtEnd setting decides whether the client meets silence or a reset.
class ReplyReaderTest : public test::MemoryPeerTest {
 protected:
  // PREAUTH greeting and the CAPABILITY that follows it: the next tag is C2.
  void ConnectPreauth(std::string after_greeting = {}, AtEnd at_end = AtEnd::kSilence,
                      std::size_t piece = std::numeric_limits<std::size_t>::max()) {
    Peer("* PREAUTH ready\r\n" + after_greeting, at_end, piece).QueueAnswer("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n");
    client_.Connect(true);
    // A fatal assertion leaves only this helper, so after a failed connect the calling test still
    // runs on.
    ASSERT_EQ(client_.State(), ConnectionState::Authenticated);
  }
};

TEST_F(ReplyReaderTest, LiteralsInListRepliesAreReadByCountWhereverTheBytesAreSplit) {
  // Pieces of one byte split CR from LF and cut through the literal counts; 4096 is more than the
  // whole answer.
  for (std::size_t piece : {1, 2, 3, 5, 7, 13, 64, 4096}) {
    SCOPED_TRACE(piece);
    ConnectPreauth({}, AtEnd::kSilence, piece);
    // The third literal looks just like the tagged end of this very command, so a reader that went
    // by lines instead of the count of 7 would stop there. The spaces inside quotes belong to the
    // name, while the tab before the unquoted one does not.
    peer_->QueueAnswer(
        "* LIST () \"/\" {10}\r\nBack\\slash\r\n"
        "* LIST () \"/\" {6}\r\nOK \"x\"\r\n"
        "* LIST () \"/\" {7}\r\nC2 OK x\r\n"
        "* LIST () \"/\" \"Notes \"\r\n"
        "* LIST () \"/\" \" Lead\"\r\n"
        "* LIST () \"/\" Notes\r\n"
        "* LIST () \".\" \tTabbed\r\n"
        "C2 OK LIST done\r\n");
    peer_->QueueAnswer("C3 OK noop\r\n");
    StringList names;
    ASSERT_TRUE(client_.FetchMailboxNames(names));
    EXPECT_EQ(names, (StringList{"Back\\slash", "OK \"x\"", "C2 OK x", "Notes ", " Lead", "Notes", "Tabbed"}));
    EXPECT_EQ(client_.Noop(), "OK");  // nothing was left behind
    // The expected tags are the same in every round, so the counter has to start again at C1 with
    // each connection.
    EXPECT_EQ(peer_->Written(), "C1 CAPABILITY\r\nC2 LIST \"\" *\r\nC3 NOOP\r\n");
  }
}

TEST_F(ReplyReaderTest, StrayInputIsClearedWithoutWaitingOnBlankLines) {
  // A blank line and a buffered untagged line wait before the first command;
  // neither may hold it back or be taken for its answer.
  ConnectPreauth("\r\n* 3 EXISTS\r\n\r\n");
  // The words after the tagged OK land in OtherLines, so finding "done" alone shows that the
  // EXISTS line was dropped, not added to the reply.
  EXPECT_EQ(client_.LastReply().OtherLines, StringList{"done"});
  EXPECT_EQ(peer_->Written(), "C1 CAPABILITY\r\n");
}

TEST_F(ReplyReaderTest, AGoodbyeBetweenCommandsReachesTheUser) {
  // The goodbye directly follows the tagged answer to C1, so it is waiting when the next command
  // is due.
  Peer("* OK ready\r\n").QueueAnswer("C1 OK logged in\r\n* BYE [ALERT] Down for maintenance until 14:00\r\n");
  std::string alert;
  client_.OnAlert = [&](ImapClient&, const std::string& text) { alert = text; };
  client_.Username = "alice";
  client_.Password = platform::Secret("secret");
  try {
    client_.Connect(true);
    FAIL() << "the goodbye went unnoticed";
  } catch (const DisconnectedProbablyIdledOutError& e) {
    EXPECT_STREQ(e.what(), "The server ended the connection: [ALERT] Down for maintenance until 14:00");
  }
  // The callback gets the text without its [ALERT] code; the exception above keeps the code.
  EXPECT_EQ(alert, "Down for maintenance until 14:00");
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(disconnects_, 1);
}

TEST_F(ReplyReaderTest, AResetNoticedBeforeACommandMeansTheServerWentAway) {
  ConnectPreauth();
  peer_->SetAtEnd(AtEnd::kReset);
  EXPECT_THROW(client_.Noop(), platform::SocketError);
  EXPECT_EQ(client_.State(), ConnectionState::DisconnectedByServer);
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(disconnects_, 1);
}

TEST_F(ReplyReaderTest, AnErrorInsideAReplyClosesTheConnection) {
  // The third answer never reaches its tagged line, so the silence limit ends it. The fourth
  // announces a literal too long for 32 bits, which fails as a number instead of starting a wait
  // for the bytes.
  const struct {
    const char* answer;
    const char* error;
  } cases[] = {
      {"+ go ahead\r\n", "Unexpected: continuation request for a command that sent no literal, offending line: + go ahead"},
      {"stray words\r\nC2 OK done\r\n",
       "Unexpected: Non-last response line (i.e. a data line) did not start with a *, offending line: stray words"},
      {"* 1 EXISTS\r\n", "The server sent nothing for 120 seconds; the connection was given up."},
      {"* LIST () \"/\" {99999999999}\r\n", "'99999999999' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The counter lives as long as the fixture, so without this the second case would see 2.
    disconnects_ = 0;
    ConnectPreauth();
    peer_->QueueAnswer(c.answer);
    try {
      client_.Noop();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_FALSE(client_.Connected());
    EXPECT_FALSE(client_.ReplyInProgress());
    EXPECT_EQ(disconnects_, 1);
  }
}

TEST_F(ReplyReaderTest, NoGreetingAtAllSaysWhatToTry) {
  Peer({});
  try {
    client_.Connect(true);
    FAIL();
  } catch (const platform::TimeoutError& e) {
    EXPECT_STREQ(e.what(), "No greeting from the server within 30 seconds. Is this port a TLS port? Try ticking TLS.");
  }
  EXPECT_FALSE(client_.Connected());
}

TEST_F(ReplyReaderTest, DisconnectInTheMiddleOfALiteralClosesWithoutLogout) {
  // The literal is 98 letters plus CR LF, exactly 100 bytes, and pieces of ten spread it over many
  // reads.
  ConnectPreauth({}, AtEnd::kSilence, 10);
  peer_->QueueAnswer("* 1 EXISTS\r\nC2 OK [READ-WRITE] done\r\n");
  peer_->QueueAnswer("* 1 FETCH (RFC822 {100}\r\n" + std::string(98, 'x') + "\r\n)\r\nC3 OK done\r\n");
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  // A click on Disconnect while the literal comes in. The peer is freed with the
  // connection, so what it received is looked at right after.
  std::string written;
  client_.OnWorkForPart = [&](ImapClient&, WorkMode, std::int64_t) {
    // The text filled in by the first call doubles as a flag: a later call would use peer_ after
    // Disconnect has freed it.
    if (!written.empty()) return;
    written = peer_->Written();
    client_.Disconnect(true);
    EXPECT_FALSE(handler_.IsOpen());
  };
  message::Message record;
  EXPECT_THROW(client_.FetchMessage(1, record), platform::NotConnectedError);
  EXPECT_EQ(written, "C1 CAPABILITY\r\nC2 SELECT \"INBOX\"\r\nC3 FETCH 1 (UID FLAGS RFC822)\r\n");
  // A disconnect from this side is kept apart from DisconnectedByServer, the state after a reset.
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_EQ(disconnects_, 1);
}

TEST_F(ReplyReaderTest, SingleLineReadsSkipFetchLinesForOtherMessages) {
  ConnectPreauth();
  peer_->QueueAnswer("* 3 EXISTS\r\n* 2 FETCH (FLAGS (\\Seen))\r\n* 9 FETCH (BODY[] {5}\r\nhello)\r\n"
                     "* 7 FETCH (RFC822.SIZE 2048)\r\nC2 OK done\r\n");
  // The exchange itself, on the client's connection.
  ImapExchange exchange;
  exchange.SetHandler(&handler_);
  exchange.NewTag();  // C1 went with the sign-in
  exchange.WriteCommand(exchange.NewTag(), "FETCH 7 (RFC822.SIZE)");
  // The line for message 9 is skipped together with its 5-byte literal; if only the line went,
  // "hello)" would be read as a line of its own.
  ASSERT_EQ(exchange.ReadReply(exchange.CurrentTag(), {"FETCH"}, true, "7"), "OK");
  EXPECT_EQ(exchange.LastReply().Text, StringList{"7 FETCH (RFC822.SIZE 2048)"});
}

}  // namespace
}  // namespace qf::imap
