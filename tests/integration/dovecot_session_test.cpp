// The IMAP session against a real server: a private Dovecot on loopback.
#include <gtest/gtest.h>

#include "dovecot_server.h"
#include "imap/errors.h"
#include "imap/imap_client.h"
#include "platform/plain_socket_handler.h"
#include "platform/tls_socket_handler.h"
#include "test_certificates.h"

namespace qf {
namespace {

using imap::ConnectionState;
using imap::ImapClient;
using imap::UseTLSMode;

// Takes the IMAP client through log-in, refusal and disconnect against one Dovecot shared by the
// whole suite. Each test gets a fresh client and fresh handlers, picks its transport with UsePlain
// or UseTls, and sets any credentials before calling Connect. The TLS tests also install a CA for
// their own scope first, and that choice decides whether the handshake can succeed. Afterwards
// they read the outcome from the client's state, banner, last reply or exception.
class DovecotSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new test::DovecotServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Leaves Host to the test, while UseTls asks for it, because there the host is also the name the
  // certificate has to match.
  void UsePlain() {
    client_.SetIOHandler(&plain_);
    client_.SetUseTLS(UseTLSMode::utNoTLSSupport);
    client_.Port = server_->ImapPort();
  }
  void UseTls(const std::string& host) {
    client_.Host = host;
    client_.Port = server_->ImapsPort();
    client_.SetIOHandler(&tls_);
    client_.SetUseTLS(UseTLSMode::utUseImplicitTLS);
  }

  static test::DovecotServer* server_;
  // Both handlers are declared before client_, so they are destroyed after it, and the handler
  // pointer given to the client outlives it.
  platform::PlainSocketHandler plain_;
  platform::TlsSocketHandler tls_;
  ImapClient client_;
};

test::DovecotServer* DovecotSessionTest::server_ = nullptr;

TEST_F(DovecotSessionTest, PlainLoginKeepsCapabilitiesAndLogsOut) {
  client_.Host = "127.0.0.1";
  UsePlain();
  client_.Username = test::DovecotServer::kUser;
  client_.Password = platform::Secret(test::DovecotServer::kPassword);  // holds a space: sent quoted
  int disconnects = 0;
  client_.SetOnDisconnected([&] { ++disconnects; });

  ASSERT_TRUE(client_.Connect(true));
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  EXPECT_NE(client_.GreetingBanner().find("ready"), std::string::npos) << client_.GreetingBanner();
  const auto& caps = client_.Capabilities();
  EXPECT_NE(std::find(caps.begin(), caps.end(), "IMAP4rev1"), caps.end());
  // Pins the exact tag reached by connecting and logging in, so a change in the number of tagged
  // commands sent on the way shows up here.
  EXPECT_EQ(client_.CurrentTag(), "C3");

  client_.Disconnect(true);
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_TRUE(client_.Capabilities().empty());
  EXPECT_EQ(client_.LastReply().Code, "OK");  // LOGOUT answered, not cut off
  EXPECT_EQ(disconnects, 1);
}

TEST_F(DovecotSessionTest, WrongPasswordLeavesClientConnectedButNotAuthenticated) {
  client_.Host = "127.0.0.1";
  UsePlain();
  client_.Username = test::DovecotServer::kUser;
  client_.Password = platform::Secret("not the password");

  // Connect returns true although the password is wrong: the result speaks for the connection, and
  // only State() tells whether the log-in worked.
  ASSERT_TRUE(client_.Connect(true));
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_TRUE(client_.Connected());
  try {
    client_.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
    FAIL() << "state check passed";
  } catch (const imap::ConnectionStateError& e) {
    // The whole text is compared, including the semicolon with no space after it.
    EXPECT_STREQ(e.what(),
                 "Unable to execute command, wrong connection state;Current connection state: "
                 "Non Authenticated.");
  }
  client_.Disconnect(true);
  EXPECT_FALSE(client_.Connected());
}

TEST_F(DovecotSessionTest, ImplicitTlsLoginWithTrustedCa) {
  test::TrustedCa trust(test::TestCertificates::Get().ca_cert);
  UseTls("localhost");
  client_.Username = test::DovecotServer::kUser;
  client_.Password = platform::Secret(test::DovecotServer::kPassword);
  ASSERT_TRUE(client_.Connect(true));
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  client_.Disconnect(true);
  EXPECT_FALSE(client_.Connected());
}

TEST_F(DovecotSessionTest, ImplicitTlsRefusesUntrustedCertificateBeforeAnyGreeting) {
  test::TrustedCa trust(test::TestCertificates::Get().other_ca_cert);
  UseTls("localhost");
  try {
    client_.Connect(true);
    FAIL() << "connected to a server whose certificate nobody trusts";
  } catch (const platform::TlsError& e) {
    // Asks for the verification error by its wording, so a failure for some other reason, such as
    // a closed port, does not pass.
    EXPECT_NE(std::string(e.what()).find("unable to get local issuer certificate"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(client_.Connected());
  EXPECT_TRUE(client_.GreetingBanner().empty());
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
}

TEST_F(DovecotSessionTest, ImplicitTlsRefusesCertificateForAnotherName) {
  // The issuing CA is trusted here, which leaves the host name as the only ground for refusal.
  test::TrustedCa trust(test::TestCertificates::Get().ca_cert);
  UseTls("127.0.0.1");  // the certificate names "localhost" only
  try {
    client_.Connect(true);
    FAIL() << "connected although the certificate does not name the host";
  } catch (const platform::TlsError& e) {
    EXPECT_NE(std::string(e.what()).find("mismatch"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(client_.Connected());
}

}  // namespace
}  // namespace qf
