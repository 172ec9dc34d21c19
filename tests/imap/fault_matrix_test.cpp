// Faults of a misbehaving server against the client, on real sockets: a hang-up
// at every byte of each FETCH reply, BYE mid-command, garbage, an overlong line,
// literals that lie about their size, a reply without end, TLS cut without
// close_notify and silence. Each case ends with a clear error, the client
// disconnected where the connection is gone, no temporary file left behind, and
// a later connection that works.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "imap/errors.h"
#include "message/attachment_file.h"
#include "message/message.h"
#include "platform/socket_errors.h"
#include "platform/tls_socket_handler.h"
#include "scripted_session.h"
#include "test_certificates.h"

namespace qf::imap {
namespace {

constexpr const char* kMessage =
    "From: a@example.org\r\nSubject: Hello\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nText\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAECAwQFBgcICQ==\r\n--b--\r\n";
constexpr const char* kHeader = "From: a@example.org\r\nSubject: Hello\r\n\r\n";

std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

// The three fetches and a server's whole reply to each.
struct Fetch {
  const char* command;  // as the client sends it, after the tag
  std::string reply;    // before the tagged completion
  std::function<void(ImapClient&)> run;
};

std::vector<Fetch> Fetches() {
  return {
      {"FETCH 1 (RFC822.SIZE)", "* 1 FETCH (RFC822.SIZE 4242)\r\n", [](ImapClient& c) { c.FetchMessageSize(1); }},
      {"FETCH 1 (RFC822.HEADER)", "* 1 FETCH (RFC822.HEADER " + Literal(kHeader) + ")\r\n",
       [](ImapClient& c) {
         message::Message m;
         c.FetchMessageHeader(1, m);
       }},
      {"FETCH 1 (RFC822)", "* 1 FETCH (UID 7 RFC822 " + Literal(kMessage) + " FLAGS (\\Seen))\r\n",
       [](ImapClient& c) {
         message::Message m;
         c.FetchMessage(1, m);
       }},
  };
}

// Temporary attachment files of this program in the system's temporary directory.
int TemporaryFiles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(message::SystemTempDirectory())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Quillfern", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") ++count;
  }
  return count;
}

class FaultMatrixTest : public ::testing::Test {
 protected:
  // A session up to the fetch: PREAUTH, CAPABILITY, SELECT; the fetch is C3.
  static void ScriptSelected(test::ScriptedServer& server) {
    server.Send("* PREAUTH ready\r\n")
        .Expect("C1 CAPABILITY")
        .Send("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n")
        .Expect("C2 SELECT \"INBOX\"")
        .Send("* 1 EXISTS\r\nC2 OK [READ-WRITE] done\r\n");
  }
  // Connects `client` to `server`, runs the fetch and returns the error text
  // (empty when the fetch ended without one).
  static std::string RunFetch(ImapClient& client, test::ScriptedServer& server, const Fetch& fetch) {
    server.Start();
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    try {
      client.Connect(true);
      if (!client.OpenMailbox("INBOX")) return "SELECT refused";
      fetch.run(client);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // The client after a fault: nothing half-read, disconnected, no files left;
  // then a new connection with the same client fetches the message whole.
  void ExpectRecovered(ImapClient& client, int files_before) {
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.ReplyInProgress());
    EXPECT_EQ(TemporaryFiles(), files_before);
    test::ScriptedServer again;
    ScriptSelected(again);
    again.Expect("C3 FETCH 1 (UID FLAGS RFC822)").Send(Fetches()[2].reply + "C3 OK done\r\n");
    again.Start();
    client.Port = again.Port();
    client.Connect(true);
    ASSERT_TRUE(client.OpenMailbox("INBOX"));
    message::Message m;
    EXPECT_TRUE(client.FetchMessage(1, m));
    EXPECT_EQ(m.MessageParts.Count(), 2u);
    client.Disconnect(false);
    EXPECT_EQ(again.Finish(), std::vector<std::string>{});
  }

  platform::PlainSocketHandler handler_;
};

TEST_F(FaultMatrixTest, HangUpAtEveryByteOfEachFetchReply) {
  const int files_before = TemporaryFiles();
  for (const Fetch& fetch : Fetches()) {
    const std::string whole = fetch.reply + "C3 OK done\r\n";
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(std::string(fetch.command) + " cut at byte " + std::to_string(cut));
      ImapClient client;
      client.SetIOHandler(&handler_);
      client.Limits().MilliSecsToWaitToClearBuffer = 1;  // hundreds of sessions
      int disconnects = 0;
      client.SetOnDisconnected([&] { ++disconnects; });
      test::ScriptedServer server;
      ScriptSelected(server);
      server.Expect(std::string("C3 ") + fetch.command).Send(whole.substr(0, cut)).Close();
      const std::string error = RunFetch(client, server, fetch);
      EXPECT_FALSE(error.empty());
      EXPECT_FALSE(client.Connected());
      EXPECT_FALSE(client.ReplyInProgress());
      EXPECT_GE(disconnects, 1);
      EXPECT_EQ(TemporaryFiles(), files_before);
      server.Finish();
      if (cut % 16 == 0) ExpectRecovered(client, files_before);
    }
  }
}

TEST_F(FaultMatrixTest, ServersThatBreakTheProtocolEndWithAClearError) {
  const std::string big_literal_start = "* 1 FETCH (RFC822 {2147483648}\r\n" + std::string(1000, 'x');
  const struct {
    const char* name;
    std::string reply;     // sent after the fetch command, then the server closes
    const char* expected;  // a piece of the error text
  } cases[] = {
      {"BYE mid-command", "* 1 FETCH (RFC822.SIZE 4242)\r\n* BYE Going down for maintenance\r\n", ""},
      {"garbage lines", "\x01\x02\xFF garbage\r\n)))(((\r\n* 1 FETCH (\r\n", ""},
      {"a line of 16385 bytes", std::string(16385, 'a') + "\r\n", ""},
      {"a literal shorter than announced", "* 1 FETCH (RFC822 {5000}\r\nSubject: short\r\n\r\nbody\r\n",
       "Connection closed by the server"},
      {"a literal of 2 GiB announced", big_literal_start, ""},
      {"a literal size that is no number", "* 1 FETCH (RFC822 {-5}\r\nhello)\r\nC3 OK done\r\n", "-5"},
      {"a continuation nobody asked for", "+ go ahead\r\n", "continuation"},
  };
  const int files_before = TemporaryFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImapClient client;
    client.SetIOHandler(&handler_);
    test::ScriptedServer server;
    ScriptSelected(server);
    server.Expect("C3 FETCH 1 (UID FLAGS RFC822)").Send(c.reply).Close();
    const std::string error = RunFetch(client, server, Fetches()[2]);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    server.Finish();
    ExpectRecovered(client, files_before);
  }
}

TEST_F(FaultMatrixTest, AReplyWithoutEndIsCutAtTheReplyLimit) {
  ImapClient client;
  client.SetIOHandler(&handler_);
  client.Limits().MaxReplyBytes = 64 << 10;  // the same rule as at 64 MiB, quicker to reach
  test::ScriptedServer server;
  ScriptSelected(server);
  std::string endless;
  while (endless.size() < (100u << 10)) endless += "* OK still talking\r\n";
  server.Expect("C3 FETCH 1:* (RFC822.SIZE)").Send(endless);
  server.Start();
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.Connect(true);
  ASSERT_TRUE(client.OpenMailbox("INBOX"));
  try {
    client.FetchMailboxSize();
    ADD_FAILURE() << "no error";
  } catch (const ImapReplyError& e) {
    EXPECT_NE(std::string(e.what()).find("beyond 0 MiB"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(client.Connected());
  server.Finish();
  EXPECT_EQ(ExchangeLimits::kMaxReplyBytes, std::size_t{64} << 20);
}

TEST_F(FaultMatrixTest, TlsCutWithoutCloseNotifyInTheMiddleOfALiteral) {
  test::TrustedCa trust(test::TestCertificates::Get().ca_cert);
  const int files_before = TemporaryFiles();
  platform::TlsSocketHandler tls;
  ImapClient client;
  client.SetIOHandler(&tls);
  client.SetUseTLS(UseTLSMode::utUseImplicitTLS);
  test::ScriptedServer server(true);
  ScriptSelected(server);
  const std::string reply = Fetches()[2].reply;
  server.Expect("C3 FETCH 1 (UID FLAGS RFC822)").Send(reply.substr(0, reply.size() / 2)).Reset();
  server.Start();
  client.Host = "localhost";
  client.Port = server.Port();
  client.Connect(true);
  ASSERT_TRUE(client.OpenMailbox("INBOX"));
  message::Message m;
  EXPECT_THROW(client.FetchMessage(1, m), platform::TransportError);
  EXPECT_FALSE(client.Connected());
  EXPECT_FALSE(client.ReplyInProgress());
  EXPECT_EQ(TemporaryFiles(), files_before);
  server.Finish();
}

TEST_F(FaultMatrixTest, ASilentServerAtEachPointOfAFetchEndsWithTheTimeLimitsError) {
  const std::string whole = Fetches()[2].reply + "C3 OK done\r\n";
  const int files_before = TemporaryFiles();
  for (const std::size_t cut : {std::size_t{0}, std::size_t{10}, whole.find('}') + 3, whole.size() / 2,
                                whole.size() - 14, whole.size() - 3}) {
    SCOPED_TRACE("silent after byte " + std::to_string(cut));
    ImapClient client;
    client.SetIOHandler(&handler_);
    handler_.SetLimits({2000, 2000, 150});
    test::ScriptedServer server;
    ScriptSelected(server);
    server.Expect("C3 FETCH 1 (UID FLAGS RFC822)").Send(whole.substr(0, cut)).Pause(500).Close();
    const std::string error = RunFetch(client, server, Fetches()[2]);
    EXPECT_NE(error.find("150 milliseconds"), std::string::npos) << error;
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(TemporaryFiles(), files_before);
    server.Finish();
  }
  handler_.SetLimits({});
}

}  // namespace
}  // namespace qf::imap
