// The TLS transport: handshake first, certificate chain and name verified.
#include <gtest/gtest.h>

#include "platform/tls_socket_handler.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace qf::platform {
namespace {

using test::ScriptedServer;
using test::TestCertificates;
using test::TrustedCa;

// Returns the text of the TlsError that Open throws, or an empty string when Open succeeds, so a
// connection wrongly accepted fails the caller's search for its reason. Any other exception goes
// through to the test. The greeting is queued only so that the server has a script; the client
// should stop before reading it.
std::string RefusalText(const std::string& host, const std::string& ca) {
  TrustedCa trust(ca);
  ScriptedServer server(true);
  server.Send("* OK never read\r\n");
  server.Start();
  TlsSocketHandler handler;
  handler.SetPassThrough(false);
  std::string text;
  try {
    handler.Open(host, server.Port());
  } catch (const TlsError& e) {
    text = e.what();
  }
  // Checked after the catch: a refused handshake must leave the handler closed, not holding a
  // half-open connection.
  EXPECT_FALSE(handler.IsOpen());
  server.Finish();
  return text;
}

TEST(TlsSocketHandlerTest, EncryptsAfterVerifyingTheServer) {
  TrustedCa trust(TestCertificates::Get().ca_cert);
  ScriptedServer server(true);
  server.Send("* OK secure\r\n").Expect("C1 LOGOUT").Send("* BYE\r\n");
  server.Start();
  TlsSocketHandler handler;
  // A new handler starts in pass-through mode, so this has to come before Open for the handshake
  // to take place.
  handler.SetPassThrough(false);
  handler.Open("localhost", server.Port());
  EXPECT_EQ(handler.ReadLn(), "* OK secure");
  handler.WriteLine("C1 LOGOUT");
  EXPECT_EQ(handler.ReadLn(), "* BYE");
  handler.Close();
  EXPECT_EQ(server.Finish(), std::vector<std::string>{});
}

// The name is the one the first test connects with, so only the issuer can be at fault here.
TEST(TlsSocketHandlerTest, RefusesAnUntrustedChainAndSaysWhy) {
  const std::string text = RefusalText("localhost", TestCertificates::Get().other_ca_cert);
  EXPECT_NE(text.find("unable to get local issuer certificate"), std::string::npos) << text;
}

// The reverse case: the right CA is trusted, and only the name differs from the first test.
TEST(TlsSocketHandlerTest, RefusesACertificateForAnotherNameAndSaysWhy) {
  const std::string text = RefusalText("127.0.0.1", TestCertificates::Get().ca_cert);
  EXPECT_NE(text.find("IP address mismatch"), std::string::npos) << text;
}

TEST(TlsSocketHandlerTest, PassThroughModeIsPlainTcp) {
  ScriptedServer server;
  server.Send("* OK plain\r\n");
  server.Start();
  TlsSocketHandler handler;
  EXPECT_TRUE(handler.PassThrough());
  handler.Open("127.0.0.1", server.Port());
  EXPECT_EQ(handler.ReadLn(), "* OK plain");
  handler.Close();
  server.Finish();
}

}  // namespace
}  // namespace qf::platform
