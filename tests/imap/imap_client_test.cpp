// The session: greeting, LOGIN, capabilities, LOGOUT, TLS modes and ports.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "platform/socket_errors.h"
#include "platform/tls_socket_handler.h"
#include "scripted_session.h"
#include "wait_until.h"

namespace qf::imap {
namespace {

// Plays a session against a scripted server. The usual shape is to put the lines to send and to
// expect on server_, call Start, drive client_, and let ExpectScriptHeld check that both sides
// kept to the script. The tags in the script count the client's commands, so one command more or
// less shows up as a mismatch.
class ImapClientTest : public test::ScriptedSessionTest {
 protected:
  // Call it before Connect(true), which builds the LOGIN command from these fields.
  void SetCredentials(std::string user, std::string password) {
    client_.Username = std::move(user);
    client_.Password = platform::Secret(std::move(password));
  }
};

TEST_F(ImapClientTest, CreatedWithDocumentedDefaults) {
  ImapClient fresh;
  EXPECT_EQ(fresh.Port, 143);
  EXPECT_EQ(fresh.UseTLS(), UseTLSMode::utNoTLSSupport);
  EXPECT_EQ(fresh.AuthType, ImapAuthenticationType::iatUserPass);
  EXPECT_TRUE(fresh.SASLMechanisms.empty());
  EXPECT_EQ(fresh.MailBoxSeparator, '/');
  EXPECT_EQ(fresh.RetrieveOnSelect, RetrieveOnSelectMode::rsDisabled);
  EXPECT_EQ(fresh.Limits().MilliSecsToWaitToClearBuffer, 10);
  EXPECT_EQ(fresh.State(), ConnectionState::NonAuthenticated);
  // The counter is raised before a command is sent, so the first command of a session is tagged
  // C1, as the scripts below expect.
  EXPECT_EQ(fresh.CurrentTag(), "C0");
  EXPECT_TRUE(fresh.Host.empty());
  EXPECT_TRUE(fresh.GreetingBanner().empty());
  EXPECT_FALSE(fresh.Connected());
}

TEST_F(ImapClientTest, LoginPutsThreeCommandsOnTheWireAndLogoutEndsCleanly) {
  // Capabilities named in the greeting or in the LOGIN answer do not replace the CAPABILITY
  // commands: two follow a successful LOGIN. Their answers differ here so that the test can tell
  // which one is kept.
  server_.Send("* OK [CAPABILITY IMAP4rev1 LITERAL+] Server ready\r\n")
      .Expect("C1 LOGIN alice secret")
      .Send("C1 OK [CAPABILITY IMAP4rev1] Logged in\r\n")
      .Expect("C2 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN\r\nC2 OK done\r\n")
      .Expect("C3 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 IDLE\r\nC3 OK done\r\n")
      .Expect("C4 LOGOUT")
      .Send("* BYE Logging out\r\nC4 OK Logout completed.\r\n")
      .Close();
  Start();
  SetCredentials("alice", "secret");
  ASSERT_TRUE(client_.Connect(true));
  EXPECT_EQ(client_.GreetingBanner(), "[CAPABILITY IMAP4rev1 LITERAL+] Server ready");
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  // The last answer replaces the earlier one, so STARTTLS and AUTH=PLAIN are gone.
  EXPECT_EQ(client_.Capabilities(), (StringList{"IMAP4rev1", "IDLE"}));
  client_.Disconnect(true);
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_FALSE(client_.Connected());
  EXPECT_TRUE(client_.Capabilities().empty());
  // The banner outlives the session, while the state and the capabilities are reset.
  EXPECT_EQ(client_.GreetingBanner(), "[CAPABILITY IMAP4rev1 LITERAL+] Server ready");
  EXPECT_EQ(disconnects_, 1);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, PreauthSendsNoLogin) {
  // The session begins signed in, so the credentials set below go unused and the first command is
  // CAPABILITY. It is asked once here, not twice as after a LOGIN.
  server_.Send("* PREAUTH ready\r\n").Expect("C1 CAPABILITY").Send("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n");
  Start();
  SetCredentials("alice", "secret");
  client_.Connect(true);
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  EXPECT_EQ(client_.Capabilities(), StringList{"IMAP4rev1"});
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, RefusedLoginIsNoErrorAndKeepsTheConnection) {
  server_.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
      .Expect("C1 LOGIN alice wrong")
      .Send("C1 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n")
      .Expect("C2 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1\r\nC2 OK done\r\n");
  Start();
  SetCredentials("alice", "wrong");
  // Connect returns true even though the login was refused. A caller has to check State() to learn
  // whether the session is signed in.
  EXPECT_TRUE(client_.Connect(true));
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_TRUE(client_.Connected());
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, LoginArgumentsAreQuotedWhenTheyAreNoAtoms) {
  // The space forces quotes around the user name. In the password p"w\d the quote and the
  // backslash each get a backslash in front, which gives "p\"w\\d" on the wire.
  server_.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
      .Expect("C1 LOGIN \"al ice\" \"p\\\"w\\\\d\"")
      .Send("C1 OK done\r\n")
      .Expect("C2 CAPABILITY")
      .Send("C2 OK done\r\n")
      .Expect("C3 CAPABILITY")
      .Send("C3 OK done\r\n");
  Start();
  SetCredentials("al ice", "p\"w\\d");
  client_.Connect(true);
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  EXPECT_TRUE(client_.Capabilities().empty());  // no untagged CAPABILITY line: still success
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, EmptyPasswordSendsTheUserNameOnly) {
  // The password argument is left out altogether; no empty quoted string takes its place.
  server_.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n").Expect("C1 LOGIN alice").Send("C1 NO refused\r\n").Expect("C2 CAPABILITY").Send("C2 OK done\r\n");
  Start();
  SetCredentials("alice", "");
  client_.Connect(true);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, PasswordWithALineBreakIsRefusedBeforeItIsSent) {
  // A line break would end the LOGIN line and make the rest a command of its own. The check comes
  // before anything is written or a tag is used up, so the LOGOUT that cleans up is C1.
  server_.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n").Expect("C1 LOGOUT").Send("* BYE\r\nC1 OK done\r\n");
  Start();
  SetCredentials("alice", "secret\r\nC9 DELETE INBOX");
  EXPECT_THROW(client_.Connect(true), CommandArgumentError);
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(disconnects_, 1);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, GreetingWithoutTextFailsAndCloses) {
  // After the status word there is no text to serve as banner, and Connect treats that as a broken
  // reply even when no login has been tried.
  server_.Send("* OK\r\n");
  Start();
  try {
    client_.Connect(true);
    FAIL() << "accepted a greeting without text";
  } catch (const ImapReplyError& e) {
    EXPECT_STREQ(e.what(), "Unexpected: Response (last) line contained only a * (type 2)");
  }
  EXPECT_FALSE(client_.Connected());
  EXPECT_FALSE(handler_.IsOpen());
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, TwoLineGreetingGivesTheFirstLineAsBanner) {
  // The greeting may be preceded by another untagged line. Reading goes on until the OK, both
  // texts are kept in order, and the banner is the first of them, not the text of the OK.
  server_.Send("* CAPABILITY IMAP4rev1 STARTTLS\r\n* OK ready\r\n");
  Start();
  client_.Connect(false);
  EXPECT_EQ(client_.GreetingBanner(), "CAPABILITY IMAP4rev1 STARTTLS");
  EXPECT_EQ(client_.LastReply().Text, (StringList{"CAPABILITY IMAP4rev1 STARTTLS", "ready"}));
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ImapClientTest, ByeGreetingEndsConnectWithTheClosedConnection) {
  server_.Send("* BYE too many connections\r\n").Close();
  Start();
  SetCredentials("alice", "secret");
  // The BYE itself is not what gets reported: the caller sees the error of the closed connection
  // that follows it.
  EXPECT_THROW(client_.Connect(true), platform::ConnectionClosedGracefullyError);
  EXPECT_FALSE(client_.Connected());
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  ExpectScriptHeld();
  EXPECT_EQ(server_.Received(), std::vector<std::string>{}) << "LOGIN must not be sent";
}

TEST_F(ImapClientTest, DisconnectAfterTheServerLeftWritesNoLogout) {
  server_.Send("* OK ready\r\n").Close();
  Start();
  client_.Connect(false);
  server_.Finish();
  // The close has to have reached the client's socket before Disconnect runs. Without this wait
  // the connection could still look open and a LOGOUT would be written.
  ASSERT_TRUE(test::WaitUntilPeerClosed(handler_));
  client_.Disconnect(true);
  EXPECT_EQ(disconnects_, 1);
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_TRUE(server_.Received().empty());
  client_.Disconnect(true);  // nothing open: no second event
  EXPECT_EQ(disconnects_, 1);
}

TEST_F(ImapClientTest, LogoutCutOffStillClosesAndThenReportsTheError) {
  // The untagged BYE is not the end of LOGOUT; the tagged C1 line is missing when the connection
  // closes.
  server_.Send("* OK ready\r\n").Expect("C1 LOGOUT").Send("* BYE\r\n").Close();
  Start();
  client_.Connect(false);
  try {
    client_.Disconnect(true);
    FAIL() << "a cut-off LOGOUT went unreported";
  } catch (const platform::ConnectionClosedGracefullyError& e) {
    EXPECT_STREQ(e.what(), "Connection closed by the server.");
  }
  // The error is thrown after the clean-up, so the handler is closed, the state reset and the
  // event fired once by the time the caller catches it.
  EXPECT_FALSE(handler_.IsOpen());
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  EXPECT_EQ(disconnects_, 1);
  ExpectScriptHeld();
}

// Start is not called, so there is no server to reach: both errors come from checking the fields.
TEST_F(ImapClientTest, MissingHostOrPortIsRefusedBeforeConnecting) {
  client_.Host = "";
  EXPECT_THROW(client_.Connect(true), HostRequiredError);
  client_.Host = "127.0.0.1";
  client_.Port = 0;
  EXPECT_THROW(client_.Connect(true), PortRequiredError);
  EXPECT_FALSE(client_.Connected());
}

// Implicit TLS turns 143 into 993 and leaves a port such as 995 alone. Explicit TLS starts on the
// plain port and so keeps 143. Turning TLS off maps 993 back to 143, even in the third row, where
// 993 was set by hand.
TEST(ImapClientTlsModeTest, ImplicitTlsMovesTheRegularPortOnly) {
  const struct {
    std::uint16_t port;
    UseTLSMode mode;
    std::uint16_t expected;
  } cases[] = {{143, UseTLSMode::utUseImplicitTLS, 993},
               {995, UseTLSMode::utUseImplicitTLS, 995},
               {993, UseTLSMode::utUseImplicitTLS, 993},
               {143, UseTLSMode::utUseExplicitTLS, 143}};
  for (const auto& c : cases) {
    platform::TlsSocketHandler tls;
    ImapClient client;
    // Needed before SetUseTLS, which refuses a TLS mode unless the handler can do TLS.
    client.SetIOHandler(&tls);
    client.Port = c.port;
    client.SetUseTLS(c.mode);
    EXPECT_EQ(client.Port, c.expected) << c.port;
    client.SetUseTLS(UseTLSMode::utNoTLSSupport);
    EXPECT_EQ(client.Port, c.expected == 993 ? 143 : c.expected) << c.port;
  }
}

TEST(ImapClientTlsModeTest, PlainHandlerTurnsTlsOffAndRefusesIt) {
  platform::TlsSocketHandler tls;
  platform::PlainSocketHandler plain;
  ImapClient client;
  client.SetIOHandler(&tls);
  client.SetUseTLS(UseTLSMode::utUseImplicitTLS);
  EXPECT_EQ(client.Port, 993);
  // Changing to a handler without TLS resets the mode, and the port goes back with it from 993 to
  // 143.
  client.SetIOHandler(&plain);
  EXPECT_EQ(client.UseTLS(), UseTLSMode::utNoTLSSupport);
  EXPECT_EQ(client.Port, 143);
  try {
    client.SetUseTLS(UseTLSMode::utUseImplicitTLS);
    FAIL();
  } catch (const TLSHandlerRequiredError& e) {
    EXPECT_STREQ(e.what(), "SSL IOHandler is required for this setting");
  }
  // The refusal comes before the port is touched, so a failed call leaves the client as it was.
  EXPECT_EQ(client.Port, 143);
}

TEST_F(ImapClientTest, TlsModeCannotChangeWhileConnected) {
  platform::TlsSocketHandler tls;
  client_.SetIOHandler(&tls);  // pass-through while utNoTLSSupport
  server_.Send("* OK ready\r\n");
  Start();
  client_.Connect(false);
  const std::uint16_t port = client_.Port;
  try {
    client_.SetUseTLS(UseTLSMode::utUseImplicitTLS);
    FAIL();
  } catch (const TLSCanNotSetWhileConnectedError& e) {
    EXPECT_STREQ(e.what(), "This value can not be set while the client is connected.");
  }
  // Neither the mode nor the port may have moved, or the settings would no longer describe the
  // open connection.
  EXPECT_EQ(client_.UseTLS(), UseTLSMode::utNoTLSSupport);
  EXPECT_EQ(client_.Port, port);
  client_.Disconnect(false);
  client_.SetIOHandler(&handler_);  // `tls` goes out of scope before the client
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::imap
