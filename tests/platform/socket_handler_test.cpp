// The plain transport against the scripted loopback server.
#include <gtest/gtest.h>

#include "memory_byte_source.h"
#include "platform/plain_socket_handler.h"
#include "scripted_server.h"
#include "wait_until.h"

namespace qf::platform {
namespace {

using test::ScriptedServer;

// Each test first queues the server's steps on server_, then calls Open, so that the script is
// complete before the server starts.
class SocketHandlerTest : public ::testing::Test {
 protected:
  void Open() {
    server_.Start();
    handler_.Open("127.0.0.1", server_.Port());
  }
  // Closes the client first, then expects the finished script to report no mismatches.
  void ExpectScriptHeld() {
    handler_.Close();
    EXPECT_EQ(server_.Finish(), std::vector<std::string>{});
  }

  ScriptedServer server_;
  PlainSocketHandler handler_;
};

TEST_F(SocketHandlerTest, ReadsLinesEndedByCrLfOrLfAcrossSplitWrites) {
  // Pieces of 3 bytes break "first\r\n" into "fir", "st\r" and "\n...", so the CR and the LF of
  // one line arrive in separate writes.
  server_.SendSplit("first\r\nsecond\nthird\r\r\n\r\n", 3).Expect("ok");
  Open();
  EXPECT_EQ(handler_.ReadLn(), "first");
  EXPECT_EQ(handler_.ReadLn(), "second");
  EXPECT_EQ(handler_.ReadLn(), "third\r");  // only the CR right before LF goes
  EXPECT_EQ(handler_.ReadLn(), "");
  handler_.WriteLine("ok");
  ExpectScriptHeld();
}

TEST_F(SocketHandlerTest, AcceptsLinesUpToTheLimitAndRefusesLongerOnes) {
  const std::string longest(kMaxLineLength - 1, 'a');  // + CR = the limit
  // The CR counts towards the limit even though it is stripped: the first line is limit - 1 plus
  // CR, the second is exactly the limit with a bare LF, and the third is the limit plus CR, one
  // byte too many.
  server_.Send(longest + "\r\n" + std::string(kMaxLineLength, 'b') + "\n" +
               std::string(kMaxLineLength, 'c') + "\r\n");
  Open();
  EXPECT_EQ(handler_.ReadLn(), longest);
  EXPECT_EQ(handler_.ReadLn(), std::string(kMaxLineLength, 'b'));
  try {
    handler_.ReadLn();  // 16385 bytes counting the CR
    FAIL() << "an over-long line was accepted";
  } catch (const MaxLineLengthExceededError& e) {
    EXPECT_STREQ(e.what(), "Max line length exceeded.");
  }
  handler_.Close();
  server_.Finish();
}

TEST_F(SocketHandlerTest, RefusesAnEndlessLineWithoutWaitingForItsEnd) {
  // No line end is ever sent, and the connection stays open for 3 seconds afterwards. The error
  // therefore has to come from the amount already received, not from finding an LF.
  server_.Send(std::string(3 * kMaxLineLength, 'x')).Pause(3000);
  Open();
  EXPECT_THROW(handler_.ReadLn(), MaxLineLengthExceededError);
  handler_.Close();
  server_.Finish();
}

TEST_F(SocketHandlerTest, CheckForDataCountsOnlyNewData) {
  // "three" is held back until the client says "go", so nothing new can arrive before the first
  // check.
  server_.Send("one\r\ntwo\r\n").Expect("go").Pause(50).Send("three\r\n").Expect("end");
  Open();
  EXPECT_EQ(handler_.ReadLn(), "one");  // "two" is now buffered
  // False although "two" is waiting in the buffer: only bytes that newly come from the source
  // count.
  EXPECT_FALSE(handler_.CheckForDataOnSource(20));
  handler_.WriteLine("go");
  // True once "three" arrives, even with "two" still unread; the lines then come out in their
  // order.
  EXPECT_TRUE(handler_.CheckForDataOnSource(5000));
  EXPECT_EQ(handler_.ReadLn(), "two");
  EXPECT_EQ(handler_.ReadLn(), "three");
  handler_.WriteLine("end");
  ExpectScriptHeld();
}

TEST_F(SocketHandlerTest, CountedReadsUseBufferedBytesFirstAndReportPortions) {
  std::string literal(100000, '\0');
  // The pattern runs through all 256 byte values, CR, LF and NUL among them, so a counted read
  // that looked for line ends would go wrong.
  for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<char>(i * 7);
  // The first write of 40000 bytes holds the 6 bytes of "head\r\n" and 39994 bytes of the literal,
  // so reading the line can leave literal bytes in the buffer for the counted read to use first.
  server_.SendSplit("head\r\n" + literal + literal + "tail\r\n", 40000);
  Open();
  std::vector<std::size_t> portions;
  handler_.SetWorkHandler([&](std::size_t n) { portions.push_back(n); });
  EXPECT_EQ(handler_.ReadLn(), "head");
  EXPECT_EQ(handler_.ReadString(literal.size()), literal);
  std::string pieces;
  handler_.ReadPieces(literal.size(), [&pieces](std::string_view piece) { pieces.append(piece); });
  EXPECT_EQ(pieces, literal);
  EXPECT_EQ(handler_.ReadLn(), "tail");
  std::size_t total = 0;
  for (std::size_t n : portions) {
    EXPECT_LE(n, kMaxReadPortion);
    EXPECT_GT(n, 0u);
    total += n;
  }
  // 200000 bytes in all: the two counted reads are reported in full, buffered bytes included, and
  // the line reads add nothing.
  EXPECT_EQ(total, 2 * literal.size());
  ExpectScriptHeld();
}

TEST_F(SocketHandlerTest, GracefulCloseKeepsBufferedBytesReadable) {
  server_.Send("last words\r\n").Close();
  Open();
  // Finishing the script before reading makes sure that the line and the close have both been
  // sent.
  server_.Finish();
  EXPECT_TRUE(handler_.Connected());  // the line waits unread
  EXPECT_EQ(handler_.ReadLn(), "last words");
  EXPECT_TRUE(test::WaitUntilPeerClosed(handler_));
  // A close by the peer does not close the handler; that takes its own Close, as shown at the end.
  EXPECT_TRUE(handler_.IsOpen());
  try {
    handler_.ReadLn();
    FAIL() << "read past the end of the connection";
  } catch (const ConnectionClosedGracefullyError& e) {
    EXPECT_STREQ(e.what(), "Connection closed by the server.");
  }
  // After the end of the stream this check answers false, where a read throws.
  EXPECT_FALSE(handler_.CheckForDataOnSource(10));
  handler_.Close();
  EXPECT_FALSE(handler_.IsOpen());
}

TEST_F(SocketHandlerTest, ResetIsASocketErrorThatSaysSo) {
  // The pause lets the client's connect finish first: a reset during it is a
  // failure to connect, not this case.
  server_.Pause(300).Reset();
  Open();
  server_.Finish();
  try {
    handler_.ReadLn();
    FAIL() << "read from a reset connection";
  } catch (const SocketError& e) {
    EXPECT_TRUE(e.IsConnectionReset()) << e.what();
    EXPECT_NE(std::string(e.what()).find("reset"), std::string::npos) << e.what();
  }
}

TEST(SocketHandlerOpenTest, RefusedConnectionNamesHostAndPort) {
  // A port that was free a moment ago refuses connections.
  std::uint16_t port;
  {
    // The probe is there just to obtain a port number. Its scope ends before the handler connects,
    // so nothing listens on that port any more.
    ScriptedServer probe;
    port = probe.Port();
  }
  PlainSocketHandler handler;
  try {
    handler.Open("127.0.0.1", port);
    FAIL() << "connected to a closed port";
  } catch (const SocketError& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos);
  }
  EXPECT_FALSE(handler.IsOpen());
  EXPECT_FALSE(handler.Connected());
  // A failed Open leaves the handler as if it had never been opened, so reading reports that and
  // not a socket error.
  EXPECT_THROW(handler.ReadLn(), NotConnectedError);
}

}  // namespace
}  // namespace qf::platform

namespace qf::platform {
namespace {

// Runs the same reading code without a socket, over a source in memory that delivers pieces of a
// chosen size.
TEST(MemorySourceTest, LineRulesAndCountedReadsHoldWhateverThePieceSize) {
  const std::string literal(70000, 'x');
  // Size 1 separates every CR from its LF, 3 splits lines at odd places, and 100000 is more than
  // the whole input of 70013 bytes.
  for (std::size_t piece : {1, 3, 4096, 100000}) {
    SCOPED_TRACE(piece);
    PlainSocketHandler handler;
    handler.Attach(std::make_unique<MemoryByteSource>("one\r\ntwo\n" + literal + "tail", piece));
    std::vector<std::size_t> portions;
    handler.SetWorkHandler([&](std::size_t n) { portions.push_back(n); });
    EXPECT_EQ(handler.ReadLn(), "one");
    EXPECT_EQ(handler.ReadLn(), "two");
    EXPECT_EQ(handler.ReadString(literal.size()), literal);
    for (std::size_t n : portions) EXPECT_LE(n, kMaxReadPortion);
    EXPECT_THROW(handler.ReadLn(), ConnectionClosedGracefullyError);  // "tail" never ends
    EXPECT_TRUE(handler.Connected());  // "tail" still waits unread
  }
}

}  // namespace
}  // namespace qf::platform
