// Time limits and TLS mix-ups against the scripted loopback server, with the
// limits shortened by the test.
#include <gtest/gtest.h>

#include "imap/imap_client.h"
#include "platform/plain_socket_handler.h"
#include "platform/tls_socket_handler.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace qf::imap {
namespace {

using test::ScriptedServer;

constexpr platform::TransportLimits kShortLimits{5000, 300, 400};

// Connects `client` over `handler` to `server` and returns the error text.
std::string ConnectError(ImapClient& client, platform::SocketHandler& handler, ScriptedServer& server, bool tls) {
  handler.SetLimits(kShortLimits);
  client.SetIOHandler(&handler);
  if (tls) client.SetUseTLS(UseTLSMode::utUseImplicitTLS);
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  server.Start();
  try {
    client.Connect(true);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "connected";
}

TEST(TimeLimitsTest, ASilentServerIsGivenUpWithAHint) {
  {
    ScriptedServer server;
    server.Pause(1500);
    platform::PlainSocketHandler handler;
    ImapClient client;
    EXPECT_EQ(ConnectError(client, handler, server, false),
              "No greeting from the server within 300 milliseconds. Is this port a TLS port? Try ticking TLS.");
    EXPECT_FALSE(client.Connected());
    server.Finish();
  }
  {
    ScriptedServer server;  // a plain server that waits for the client to speak first
    server.Pause(1500);
    platform::TlsSocketHandler handler;
    ImapClient client;
    EXPECT_EQ(ConnectError(client, handler, server, true),
              "No TLS handshake from 127.0.0.1 within 300 milliseconds. Is this port a plain IMAP port? Try "
              "unticking TLS, or STARTTLS on it.");
    server.Finish();
  }
}

TEST(TimeLimitsTest, SilenceInTheMiddleOfACommandEndsTheConnection) {
  ScriptedServer server;
  server.Send("* OK [CAPABILITY IMAP4rev1] hi\r\n").Expect("C1 LOGIN alice secret").Pause(1500);
  platform::PlainSocketHandler handler;
  ImapClient client;
  int disconnects = 0;
  client.SetOnDisconnected([&] { ++disconnects; });
  client.Username = "alice";
  client.Password = platform::Secret("secret");
  EXPECT_EQ(ConnectError(client, handler, server, false),
            "The server sent nothing for 400 milliseconds; the connection was given up.");
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(disconnects, 1);
  server.Finish();
}

TEST(TimeLimitsTest, SlowButSteadyTransfersAreNeverCut) {
  ScriptedServer server;
  server.Send("* PREAUTH hi\r\n").Expect("C1 CAPABILITY");
  // Each pause is shorter than the silence limit, their sum far longer.
  for (const char* piece : {"* CAPA", "BILITY IMAP4rev1", " IDLE\r\n", "C1 OK", " done\r\n"}) {
    server.Pause(250).Send(piece);
  }
  platform::PlainSocketHandler handler;
  ImapClient client;
  handler.SetLimits({5000, 300, 400});
  EXPECT_EQ(ConnectError(client, handler, server, false), "connected");
  client.Disconnect(false);
  server.Finish();
}

// A byte now and then keeps the silence limit away but is no transfer: a
// window that brings less than its least is given up as stalled.
TEST(TimeLimitsTest, ATrickleIsGivenUpAsStalled) {
  ScriptedServer server;
  server.Send("* PREAUTH hi\r\n").Expect("C1 CAPABILITY");
  for (int i = 0; i < 20; ++i) server.Pause(150).Send("*");
  platform::PlainSocketHandler handler;
  handler.SetLimits({5000, 300, 400, 1000, 1000});
  ImapClient client;
  client.SetIOHandler(&handler);
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  server.Start();
  try {
    client.Connect(true);
    ADD_FAILURE() << "a trickle passed for a transfer";
  } catch (const std::exception& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("The server sent only ", 0), 0u) << text;
    EXPECT_NE(text.find(" bytes in 1 second; the connection was given up as stalled."), std::string::npos) << text;
  }
  EXPECT_FALSE(client.Connected());
  server.Finish();
}

TEST(TimeLimitsTest, TlsOnAPlainPortSaysSo) {
  ScriptedServer server;
  server.Send("* OK plain IMAP here\r\n").Pause(500);
  platform::TlsSocketHandler handler;
  ImapClient client;
  const std::string text = ConnectError(client, handler, server, true);
  EXPECT_EQ(text.rfind("The server 127.0.0.1 did not answer with TLS; this port may be a plain IMAP port. Try "
                       "unticking TLS, or STARTTLS on it. (",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("wrong version number"), std::string::npos) << text;
  server.Finish();
}

}  // namespace
}  // namespace qf::imap
