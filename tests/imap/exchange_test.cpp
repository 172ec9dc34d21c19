// The tagged exchange: tags, reading replies, stray input, BYE, state checks.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "imap/exchange.h"
#include "scripted_session.h"

namespace qf::imap {
namespace {

// The exchange alone, over the scripted connection.
class ExchangeTest : public test::ScriptedSessionTest {
 protected:
  // Opens the connection and reads the greeting.
  void Open() {
    // The scripted server must already be started, so each test calls Start before Open. The
    // callback is set before the greeting is read, so a connection lost that early would be
    // counted too.
    handler_.Open("127.0.0.1", server_.Port());
    exchange_.SetHandler(&handler_);
    exchange_.OnDisconnected = [this] { ++disconnects_; };
    exchange_.ReadGreeting();
  }

  ImapExchange exchange_;
};

TEST_F(ExchangeTest, TagsCountUpWithoutPadding) {
  server_.Send("* OK hi\r\n");
  // Going up to ten shows that the number simply grows a digit, from C9 to C10.
  for (int i = 1; i <= 10; ++i) {
    const std::string tag = "C" + std::to_string(i);
    server_.Expect(tag + " NOOP").Send(tag + " OK NOOP done\r\n");
  }
  Start();
  Open();
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(exchange_.SendCommand(exchange_.NewTag(), "NOOP", {}), "OK");
  EXPECT_EQ(exchange_.CurrentTag(), "C10");
  exchange_.CloseTransport();
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, BlankLinesAndSurroundingSpacesVanish) {
  // Blank lines come both before the greeting and before the tagged reply. The leading space
  // before C1 must not hide the tag, and the double space after OK must not end up in the text.
  server_.Send("\r\n   \r\n   * OK ready   \r\n").Expect("C1 NOOP").Send("\r\n C1 OK  done \r\n");
  Start();
  Open();
  EXPECT_EQ(exchange_.LastReply().Text.front(), "ready");
  exchange_.SendCommand(exchange_.NewTag(), "NOOP", {});
  EXPECT_EQ(exchange_.LastReply().OtherLines, (StringList{"done"}));
  exchange_.CloseTransport();
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, StrayInputBeforeACommandIsDiscarded) {
  server_.Send("* OK hi\r\n")
      .Pause(100)
      .Send("* 4 EXISTS\r\n")
      .Expect("C1 NOOP")
      .Send("* 5 EXISTS\r\nC1 OK done\r\n");
  Start();
  Open();
  // The stray line leaves the server 100 ms after the greeting. Waiting up to a second before the
  // command lets it arrive and be thrown away; otherwise it could be read as part of the reply to
  // NOOP.
  exchange_.Limits.MilliSecsToWaitToClearBuffer = 1000;
  exchange_.SendCommand(exchange_.NewTag(), "NOOP", {});
  // The text of the tagged line comes first although it arrived last. "4 EXISTS" is missing
  // because it came before the command.
  EXPECT_EQ(exchange_.LastReply().OtherLines, (StringList{"done", "5 EXISTS"}));
  exchange_.CloseTransport();
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, ByeInTheMiddleOfACommandEndsItAndTheConnection) {
  server_.Send("* OK hi\r\n").Expect("C1 NOOP").Send("* BYE idle for too long\r\n");
  Start();
  Open();
  try {
    exchange_.SendCommand(exchange_.NewTag(), "NOOP", {});
    FAIL() << "BYE went unnoticed";
  } catch (const DisconnectedProbablyIdledOutError& e) {
    EXPECT_STREQ(e.what(), "The server ended the connection: idle for too long") << "the server's words are kept";
  }
  // The tagged reply never comes, so the BYE itself must end the wait, close the transport and
  // report the loss exactly once.
  EXPECT_EQ(exchange_.State(), ConnectionState::DisconnectedByServer);
  EXPECT_FALSE(handler_.IsOpen());  // closed, so the window learns the connection ended
  EXPECT_EQ(disconnects_, 1);
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, SingleLineModeStopsAtTheFirstExpectedLine) {
  server_.Send("* OK hi\r\n")
      .Expect("C1 NOOP")
      .Send("C1 NO not now\r\n")
      .Expect("C2 FETCH 1 (UID)")
      .Send("* 3 EXISTS\r\n* 1 FETCH (UID 7)\r\nC2 OK done\r\n");
  Start();
  Open();
  // A NO from the server is returned as a result and does not throw.
  EXPECT_EQ(exchange_.SendCommand(exchange_.NewTag(), "NOOP", {}), "NO");
  const std::string tag = exchange_.NewTag();
  // Sends the line without SendCommand, which would also read the reply, so that ReadReply can be
  // called on its own in single-line mode.
  exchange_.WriteLine(tag + " FETCH 1 (UID)");
  // "OK" here means that the expected FETCH line was found, as the server's own C2 OK is still
  // unread. The "3 EXISTS" before it is passed over and not kept among the other lines.
  EXPECT_EQ(exchange_.ReadReply(tag, {"FETCH"}, true), "OK");
  EXPECT_EQ(exchange_.LastReply().Text, (StringList{"1 FETCH (UID 7)"}));
  EXPECT_TRUE(exchange_.LastReply().OtherLines.empty());
  EXPECT_EQ(exchange_.ReadLine(), "C2 OK done");  // the rest stays unread
  exchange_.CloseTransport();
  ExpectScriptHeld();
}

TEST(ExchangeChecksTest, StateAndNumberChecksSayWhatIsWrong) {
  ImapExchange exchange;
  // An exchange that was never opened already counts as not authenticated, so these checks need no
  // server.
  EXPECT_NO_THROW(exchange.CheckConnectionState({ConnectionState::NonAuthenticated}));
  try {
    exchange.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
    FAIL();
  } catch (const ConnectionStateError& e) {
    EXPECT_STREQ(e.what(),
                 "Unable to execute command, wrong connection state;Current connection state: Non "
                 "Authenticated.");
  }
  EXPECT_NO_THROW(ImapExchange::CheckMessageNumber(1));
  // Message numbers and UIDs start at 1, so zero is the nearest invalid value and -1 covers the
  // negative ones.
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}}) {
    try {
      ImapExchange::CheckMessageNumber(bad);
      FAIL();
    } catch (const NumberInvalidError& e) {
      EXPECT_STREQ(e.what(),
                   "Number parameter (relative message number or UID) is invalid; Must be 1 or "
                   "greater.");
    }
  }
  EXPECT_EQ(ConnectionStateName(ConnectionState::Any), "Any");
  EXPECT_EQ(ConnectionStateName(ConnectionState::Selected), "Selected");
  // This state has no name and gives an empty text, so a message built from it would show nothing
  // there.
  EXPECT_EQ(ConnectionStateName(ConnectionState::DisconnectedByServer), "");
}

}  // namespace
}  // namespace qf::imap
