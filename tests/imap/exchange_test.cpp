// The tagged exchange: tags, reading replies, stray input, BYE, state checks.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "scripted_session.h"

namespace qf::imap {
namespace {

class ExchangeTest : public test::ScriptedSessionTest {};

TEST_F(ExchangeTest, TagsCountUpWithoutPadding) {
  server_.Send("* OK hi\r\n");
  for (int i = 1; i <= 10; ++i) {
    const std::string tag = "C" + std::to_string(i);
    server_.Expect(tag + " NOOP").Send(tag + " OK NOOP done\r\n");
  }
  Start();
  client_.Connect(false);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(client_.SendCommand(client_.NewTag(), "NOOP", {}), "OK");
  EXPECT_EQ(client_.CurrentTag(), "C10");
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, BlankLinesAndSurroundingSpacesVanish) {
  server_.Send("\r\n   \r\n   * OK ready   \r\n").Expect("C1 NOOP").Send("\r\n C1 OK  done \r\n");
  Start();
  client_.Connect(false);
  EXPECT_EQ(client_.GreetingBanner(), "ready");
  client_.SendCommand(client_.NewTag(), "NOOP", {});
  EXPECT_EQ(client_.LastReply().OtherLines, (StringList{"done"}));
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, StrayInputBeforeACommandIsDiscarded) {
  server_.Send("* OK hi\r\n")
      .Pause(100)
      .Send("* 4 EXISTS\r\n")
      .Expect("C1 NOOP")
      .Send("* 5 EXISTS\r\nC1 OK done\r\n");
  Start();
  client_.Connect(false);
  client_.MilliSecsToWaitToClearBuffer = 1000;
  client_.SendCommand(client_.NewTag(), "NOOP", {});
  EXPECT_EQ(client_.LastReply().OtherLines, (StringList{"done", "5 EXISTS"}));
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ExchangeTest, ByeInTheMiddleOfACommandEndsItAndTheConnection) {
  server_.Send("* OK hi\r\n").Expect("C1 NOOP").Send("* BYE idle for too long\r\n");
  Start();
  client_.Connect(false);
  try {
    client_.SendCommand(client_.NewTag(), "NOOP", {});
    FAIL() << "BYE went unnoticed";
  } catch (const DisconnectedProbablyIdledOutError& e) {
    EXPECT_STREQ(e.what(), "The server ended the connection: idle for too long") << "the server's words are kept";
  }
  EXPECT_EQ(client_.State(), ConnectionState::DisconnectedByServer);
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
  client_.Connect(false);
  EXPECT_EQ(client_.SendCommand(client_.NewTag(), "NOOP", {}), "NO");
  const std::string tag = client_.NewTag();
  client_.WriteLine(tag + " FETCH 1 (UID)");
  EXPECT_EQ(client_.ReadReply(tag, {"FETCH"}, true), "OK");
  EXPECT_EQ(client_.LastReply().Text, (StringList{"1 FETCH (UID 7)"}));
  EXPECT_TRUE(client_.LastReply().OtherLines.empty());
  EXPECT_EQ(client_.ReadLine(), "C2 OK done");  // the rest stays unread
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST(ExchangeChecksTest, StateAndNumberChecksSayWhatIsWrong) {
  ImapClient client;
  EXPECT_NO_THROW(client.CheckConnectionState({ConnectionState::NonAuthenticated}));
  try {
    client.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
    FAIL();
  } catch (const ConnectionStateError& e) {
    EXPECT_STREQ(e.what(),
                 "Unable to execute command, wrong connection state;Current connection state: Non "
                 "Authenticated.");
  }
  EXPECT_NO_THROW(ImapClient::CheckMessageNumber(1));
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}}) {
    try {
      ImapClient::CheckMessageNumber(bad);
      FAIL();
    } catch (const NumberInvalidError& e) {
      EXPECT_STREQ(e.what(),
                   "Number parameter (relative message number or UID) is invalid; Must be 1 or "
                   "greater.");
    }
  }
  EXPECT_EQ(ConnectionStateName(ConnectionState::Any), "Any");
  EXPECT_EQ(ConnectionStateName(ConnectionState::Selected), "Selected");
  EXPECT_EQ(ConnectionStateName(ConnectionState::DisconnectedByServer), "");
}

}  // namespace
}  // namespace qf::imap
