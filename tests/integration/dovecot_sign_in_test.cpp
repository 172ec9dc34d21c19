// Signing in to the private Dovecot with STARTTLS on its plain port and with
// OAuth 2.0 tokens (XOAUTH2, OAUTHBEARER) that its oauth2 passdb checks at a
// local introspection endpoint; through the client and through the command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dovecot_server.h"
#include "introspection_endpoint.h"
#include "exporter/account_connection.h"
#include "imap/imap_client.h"
#include "platform/tls_socket_handler.h"
#include "program_run.h"
#include "test_certificates.h"

namespace qf {
namespace {

using test::DovecotServer;
using test::TestCertificates;

using test::IntrospectionEndpoint;

// Signs in over STARTTLS with a password or a token and compares what the client reports with what
// the server logged. ConnectError goes through exporter::ConnectAccount, the token test sets up
// the client directly, and the last test runs the export program as a separate process. The
// endpoint, the server and its one inbox message are shared by the suite, while the trusted CA,
// handler and client are new for each test. A test that needs another CA or a server without
// STARTTLS creates its own for its scope.
class DovecotSignInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The endpoint comes first because the server's options need its URL. TearDownTestSuite goes
    // the other way round, so the server is gone before the endpoint it asks.
    endpoint_ = new IntrospectionEndpoint();
    server_ = new DovecotServer(test::DovecotOptions{true, endpoint_->Url()});
    // The empty folder name stands for the inbox, from which the command test later exports this
    // message as 1.eml.
    server_->AddMessage(DovecotServer::kUser, "", "Subject: signed in\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\nhi\r\n");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete endpoint_;
  }

  // Connects as the account (STARTTLS on the plain port unless said otherwise)
  // and returns the error text, empty when it logged in.
  std::string ConnectError(exporter::Account account) {
    // Host and user name are overwritten whatever the caller passed; "localhost" is the name the
    // server's certificate carries. The account is a copy, so nothing changes for the caller.
    account.Host = "localhost";
    // Port 0 means the suite's server. A test with its own server passes that port and keeps it.
    if (account.Port == 0) account.Port = server_->ImapPort();
    account.Username = DovecotServer::kUser;
    try {
      exporter::ConnectAccount(client_, handler_, account);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // The Dovecot log lines about log-ins, to see how a session signed in.
  static std::string LoginLines(const std::string& awaited) {
    // Waits until the log holds the awaited text, then keeps only the log-in lines. getline drops
    // the line end, so it is put back for readable failure output.
    std::istringstream log(server_->LogTextOnceItHolds(awaited));
    std::string lines;
    for (std::string line; std::getline(log, line);) {
      if (line.find("imap-login:") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }

  static IntrospectionEndpoint* endpoint_;
  static DovecotServer* server_;
  test::TrustedCa trust_{TestCertificates::Get().ca_cert};
  platform::TlsSocketHandler handler_;
  imap::ImapClient client_;
};

IntrospectionEndpoint* DovecotSignInTest::endpoint_ = nullptr;
DovecotServer* DovecotSignInTest::server_ = nullptr;

TEST_F(DovecotSignInTest, StartTlsOnThePlainPortThenThePassword) {
  // Designated initialisers have to follow the order in which Account declares its members. An
  // empty result means that ConnectAccount did not throw.
  EXPECT_EQ(ConnectError({.Password = platform::Secret(DovecotServer::kPassword), .Tls = imap::UseTLSMode::utUseRequireTLS}), "");
  EXPECT_EQ(client_.State(), imap::ConnectionState::Authenticated);
  imap::StringList names;
  // Listing folders shows that the session is usable after the switch to TLS, not merely
  // authenticated.
  EXPECT_TRUE(client_.FetchMailboxNames(names));
  client_.Disconnect(true);
  // Dovecot marks a log-in made over TLS.
  const std::string lines = LoginLines("method=PLAIN");
  EXPECT_NE(lines.find("method=PLAIN"), std::string::npos) << lines;
  EXPECT_NE(lines.find(", TLS"), std::string::npos) << lines;
}

TEST_F(DovecotSignInTest, StartTlsRefusesACertificateThatDoesNotVerify) {
  // Takes the place of the fixture's trust_ for this test, so the server's certificate has no
  // trusted issuer.
  test::TrustedCa other(TestCertificates::Get().other_ca_cert);
  const std::string error =
      ConnectError({.Password = platform::Secret(DovecotServer::kPassword), .Tls = imap::UseTLSMode::utUseRequireTLS});
  EXPECT_NE(error.find("The certificate of localhost was not accepted"), std::string::npos) << error;
  EXPECT_FALSE(client_.Connected());
}

TEST_F(DovecotSignInTest, RequiredStartTlsThatIsNotOfferedSendsNoPassword) {
  // A server of its own with STARTTLS switched off and no introspection URL, since the suite's
  // server offers STARTTLS.
  DovecotServer plain(test::DovecotOptions{false, {}});
  const std::string error = ConnectError(
      {.Port = plain.ImapPort(), .Password = platform::Secret(DovecotServer::kPassword), .Tls = imap::UseTLSMode::utUseRequireTLS});
  EXPECT_NE(error.find("does not offer STARTTLS"), std::string::npos) << error;
  EXPECT_FALSE(client_.Connected());
  // The server never saw a log-in attempt.
  const std::string log = plain.LogTextOnceItHolds("no auth attempts");
  // Dovecot writes this for a connection that ended without trying to log in, which shows from the
  // server's side that no password arrived.
  EXPECT_NE(log.find("no auth attempts"), std::string::npos) << log;
  EXPECT_EQ(log.find("user=<alice>"), std::string::npos) << log;
}

TEST_F(DovecotSignInTest, TokensSignInByEitherMechanismAndAnExpiredOneIsRefused) {
  for (const char* mechanism : {"XOAUTH2", "OAUTHBEARER"}) {
    SCOPED_TRACE(mechanism);
    // Four sessions run through the same client, good token before expired one for each mechanism.
    // The good OAUTHBEARER token thus follows a refused XOAUTH2 one, so a refusal must leave the
    // client fit for another log-in.
    for (const char* token : {"good-token", "expired-token"}) {
      const bool good = std::string(token) == "good-token";
      // The plain port speaks clear text until STARTTLS, so the handler is put back to
      // pass-through before each connect; the round before ended in TLS.
      handler_.SetPassThrough(true);
      client_.SetIOHandler(&handler_);
      client_.SetUseTLS(imap::UseTLSMode::utUseRequireTLS);
      client_.Host = "localhost";
      client_.Port = server_->ImapPort();
      client_.Username = DovecotServer::kUser;
      client_.AuthType = imap::ImapAuthenticationType::iatSASL;
      // With a single mechanism on the list the client has nothing to fall back on, so the log
      // shows the one being tested.
      client_.SASLMechanisms = {mechanism};
      client_.Password = platform::Secret(token);
      // The result is not checked because a refused log-in can still return true; the state below
      // decides.
      client_.Connect(true);
      EXPECT_EQ(client_.State(), good ? imap::ConnectionState::Authenticated : imap::ConnectionState::NonAuthenticated);
      if (!good) {
        const std::string refusal = client_.LoginRefusal();
        EXPECT_NE(refusal.find("AUTHENTICATIONFAILED"), std::string::npos) << refusal;
        // The refusal text may reach the user, so it must not repeat the token.
        EXPECT_EQ(refusal.find(token), std::string::npos) << refusal;
      }
      client_.Disconnect(true);
    }
  }
  // OAUTHBEARER is tried last, so once its line is in the log the earlier XOAUTH2 log-in has been
  // written too.
  const std::string lines = LoginLines("method=OAUTHBEARER");
  EXPECT_NE(lines.find("method=XOAUTH2"), std::string::npos) << lines;
  EXPECT_NE(lines.find("method=OAUTHBEARER"), std::string::npos) << lines;
}

TEST_F(DovecotSignInTest, TheCommandExportsWithATokenHelperAndReportsARefusedToken) {
  test::TempDir dir;
  // The arguments common to all three runs; each run starts again from a copy, so no option
  // carries over to the next.
  const std::vector<std::string> account = {QF_EXPORT_BINARY, "--host", "localhost", "--port",
                                            std::to_string(server_->ImapPort()), "--starttls", "--user",
                                            DovecotServer::kUser};
  // A helper run without a shell: printf and its two arguments.
  std::vector<std::string> args = account;
  args.insert(args.end(), {"--oauth2-token-command", "printf '%s\\n' good-token", "--folder", "INBOX", "--dir",
                           dir.Path() + "/mail"});
  test::ProgramOutcome o = test::WaitProgram(test::SpawnProgram(args, dir.Path()), dir.Path());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/mail/1.eml")) << o.out << o.err;

  // The token ends with a newline, as a file written by hand would. The temporary stream closes
  // the file before the program starts.
  std::ofstream(dir.Path() + "/token") << "expired-token\n";
  args = account;
  args.insert(args.end(), {"--oauth2-token-file", dir.Path() + "/token", "--list-folders"});
  o = test::WaitProgram(test::SpawnProgram(args, dir.Path()), dir.Path());
  // A refused token and a failed helper both end with status 2, so the error text has to tell them
  // apart.
  EXPECT_EQ(o.status, 2);
  // Dovecot's error challenge for OAUTHBEARER, shown as the server sent it.
  EXPECT_NE(o.err.find("The server refused the login: [AUTHENTICATIONFAILED] Authentication failed. (the server "
                       "said: {\"status\":\"invalid_token\"})"),
            std::string::npos)
      << o.err;
  // Both output streams are searched, since the token must not appear in either.
  EXPECT_EQ((o.out + o.err).find("expired-token"), std::string::npos) << o.err;

  args = account;
  // The standard command false prints nothing and exits with 1, which gives the "exit status 1" in
  // the message.
  args.insert(args.end(), {"--oauth2-token-command", "false", "--list-folders"});
  o = test::WaitProgram(test::SpawnProgram(args, dir.Path()), dir.Path());
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("Could not get an OAuth 2.0 access token: false failed (exit status 1)"), std::string::npos)
      << o.err;
}

}  // namespace
}  // namespace qf
