// Signing in beyond LOGIN: STARTTLS before the log-in, AUTHENTICATE with the
// client's message sent at once (SASL-IR) or after a continuation, and an
// OAuth error challenge.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "imap/imap_client.h"
#include "imap/sasl.h"
#include "platform/socket_errors.h"
#include "platform/tls_socket_handler.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace qf::imap {
namespace {

using test::ScriptedServer;
using test::TestCertificates;

// Signs a client in to scripted servers on the local machine and checks the conversation command
// by command. A script is a chain of Expect and Send steps laid down before the server starts;
// Finish returns what went wrong, so an empty list means the client kept to it. Tags are counted
// by hand, so one command more or less shifts all that follow. A successful log-in is followed by
// two CAPABILITY commands, a refused one by a single CAPABILITY. When a sign-in goes through, the
// test disconnects before it calls Finish.
constexpr const char* kCapabilityReplies = "* CAPABILITY IMAP4rev1\r\nC{n} OK done\r\n";

// Fills in the first {n} only: with n = 5 the reply ends in "C5 OK done". The text must contain
// the mark, since replace throws std::out_of_range when find returns npos.
std::string Tagged(std::string text, int n) {
  const std::size_t at = text.find("{n}");
  return text.replace(at, 3, std::to_string(n));
}

// A client on a TLS-capable transport (plain until told otherwise), pointed at
// a scripted server whose certificate the test authority signed.
class SignInTest : public ::testing::Test {
 protected:
  SignInTest() : trust_(TestCertificates::Get().ca_cert) {
    client_.SetIOHandler(&handler_);
    // Tests below expect this exact name in the OAUTHBEARER message and in an error text.
    client_.Host = "localhost";
    client_.Port = server_.Port();
    client_.Username = "alice";
    client_.Password = platform::Secret("secret");
  }

  // The two CAPABILITY commands that end every log-in, numbered from `n`.
  void ExpectClosingCapabilities(int n) {
    // For n = 5 this scripts C5 and C6, so n has to be the tag right after the log-in command.
    for (int i = n; i < n + 2; ++i) {
      server_.Expect("C" + std::to_string(i) + " CAPABILITY").Send(Tagged(kCapabilityReplies, i));
    }
  }
  // Connects and returns the error text, empty when none was thrown.
  std::string ConnectError() {
    // The script runs from here on, so its steps have to be added before this call.
    server_.Start();
    try {
      client_.Connect(true);
    } catch (const std::exception& e) {
      return e.what();
    }
    // Empty does not mean logged in: a refused log-in also returns normally and shows only in the
    // client's State.
    return {};
  }
  void ExpectScriptHeld() { EXPECT_EQ(server_.Finish(), std::vector<std::string>{}); }

  // Members are built in this order and destroyed in reverse, so the trusted authority is in place
  // before the server and the client exist and outlasts both.
  test::TrustedCa trust_;
  ScriptedServer server_;
  // Declared before the client, which holds a pointer to it, so the client is destroyed first.
  platform::TlsSocketHandler handler_;
  ImapClient client_;
};

TEST_F(SignInTest, StartTlsComesBeforeTheLogInAndTheCapabilitiesAreAskedAgainOverTls) {
  // The greeting already lists capabilities, yet with TLS required the client asks for them at C1.
  // What it learned before the handshake does not count afterwards: the answer to C3 no longer has
  // LOGINDISABLED, and that lets LOGIN go out as C4.
  server_.Send("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED\r\nC1 OK done\r\n")
      .Expect("C2 STARTTLS")
      .Send("C2 OK Begin TLS negotiation now\r\n")
      .StartTls()
      .Expect("C3 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nC3 OK done\r\n")
      .Expect("C4 LOGIN alice secret")
      .Send("C4 OK Logged in\r\n");
  ExpectClosingCapabilities(5);
  client_.SetUseTLS(UseTLSMode::utUseRequireTLS);
  EXPECT_EQ(ConnectError(), "");
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(SignInTest, RequiredStartTlsThatIsNotOfferedSendsNothingToLogIn) {
  // AUTH=PLAIN is on offer, so a log-in would be possible; LOGOUT as the very next command shows
  // that the TLS requirement comes first.
  server_.Send("* OK ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nC1 OK done\r\n")
      .Expect("C2 LOGOUT")
      .Send("* BYE\r\nC2 OK bye\r\n");
  client_.SetUseTLS(UseTLSMode::utUseRequireTLS);
  const std::string error = ConnectError();
  EXPECT_NE(error.find("does not offer STARTTLS"), std::string::npos) << error;
  EXPECT_FALSE(client_.Connected());
  ExpectScriptHeld();
}

TEST_F(SignInTest, StartTlsWhenOfferedGoesOnPlainWhenNot) {
  server_.Send("* OK ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n")
      .Expect("C2 LOGIN alice secret")
      .Send("C2 OK Logged in\r\n");
  ExpectClosingCapabilities(3);
  // This mode upgrades only if it can. The missing STARTTLS that ends the connection in the test
  // above just leads on to LOGIN here.
  client_.SetUseTLS(UseTLSMode::utUseExplicitTLS);
  EXPECT_EQ(ConnectError(), "");
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(SignInTest, StartTlsFailuresEndTheConnectionBeforeTheLogIn) {
  struct Case {
    const char* name;
    const char* greeting;
    const char* after_starttls;  // what the server sends after "C2 STARTTLS"; null: no STARTTLS asked
    bool untrusted;
    const char* error;
    // Whether the client says LOGOUT before it closes. It does after a refusal or a PREAUTH, where
    // the plain connection still works, but not after unexpected bytes or a failed handshake.
    bool logout;
  };
  const Case cases[] = {
      {"refused", "* OK ready\r\n", "C2 NO [UNAVAILABLE] not now\r\n", false, "refused STARTTLS (the server answered NO [UNAVAILABLE] not now)", true},
      // Bytes after the OK and before the handshake would be read as if they
      // had come encrypted: a man in the middle's injection.
      {"injection", "* OK ready\r\n", "C2 OK go ahead\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n", false,
       "sent data after agreeing to STARTTLS", false},
      {"untrusted certificate", "* OK ready\r\n", "C2 OK go ahead\r\n", true, "was not accepted", false},
      {"preauth", "* PREAUTH welcome\r\n", nullptr, false, "logged the connection in at once (PREAUTH)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lasts for one round. The server's certificate stays the same; only the authority the client
    // trusts changes, so the rejection comes from the client.
    test::TrustedCa trust(c.untrusted ? TestCertificates::Get().other_ca_cert : TestCertificates::Get().ca_cert);
    ScriptedServer server;
    server.Send(c.greeting);
    if (c.after_starttls != nullptr) {
      server.Expect("C1 CAPABILITY")
          .Send("* CAPABILITY IMAP4rev1 STARTTLS\r\nC1 OK done\r\n")
          .Expect("C2 STARTTLS")
          .Send(c.after_starttls);
    }
    // Only this case gets as far as a handshake; in the others the client has to stop before one
    // starts.
    if (c.untrusted) server.StartTls();
    // CAPABILITY and STARTTLS use up C1 and C2. With PREAUTH neither is sent, so LOGOUT is the
    // first command.
    const std::string logout_tag = c.after_starttls != nullptr ? "C3" : "C1";
    if (c.logout) server.Expect(logout_tag + " LOGOUT").Send("* BYE\r\n" + logout_tag + " OK bye\r\n");
    server.Start();
    // One client serves all cases, so it has to be pointed at the server of this round.
    client_.Port = server.Port();
    client_.SetUseTLS(UseTLSMode::utUseRequireTLS);
    std::string error;
    try {
      client_.Connect(true);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(client_.Connected());
    std::vector<std::string> problems = server.Finish();
    // A client that rejects the certificate breaks off the handshake, and the server reports that
    // as its one problem.
    if (c.untrusted) {
      EXPECT_EQ(problems, std::vector<std::string>{"TLS handshake failed"});
    } else {
      EXPECT_EQ(problems, std::vector<std::string>{});
    }
  }
}

TEST_F(SignInTest, AuthenticateSendsTheMessageWithTheCommandOrAfterTheContinuation) {
  struct Case {
    const char* mechanism;
    const char* secret;
    bool sasl_ir;
    std::string encoded;
  };
  // Each mechanism runs twice with the same message, so only the moment of sending differs. Where
  // the encoded text is written out, it checks the encoding without help from SaslEncode.
  const Case cases[] = {
      {"PLAIN", "secret", true, "AGCosOOtRXHhM2JgsP=="},
      {"PLAIN", "secret", false, "AGCosOOtRXHhM2JgsP=="},
      {"XOAUTH2", "tok123", true, "dXNlcj1hbGljZQFhdXRoPUJlYXJlciB0b2sxMjMBAQ=="},
      {"XOAUTH2", "tok123", false, "dXNlcj1hbGljZQFhdXRoPUJlYXJlciB0b2sxMjMBAQ=="},
      {"OAUTHBEARER", "tok123", true, ""},
      {"OAUTHBEARER", "tok123", false, ""},
  };
  // A copy, because an empty `encoded` is filled in below and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(std::string(c.mechanism) + (c.sasl_ir ? " with SASL-IR" : " after a continuation"));
    ScriptedServer server;
    if (c.encoded.empty()) {  // the server's port is part of the message
      // The message is spelled out here instead of taken from SaslInitialResponse, so its layout
      // is really checked. The last literal is split after \x01 because the a of "auth" is a hex
      // digit and would be read as part of the escape.
      c.encoded = SaslEncode("n,a=alice,\x01host=localhost\x01port=" + std::to_string(server.Port()) +
                             "\x01" "auth=Bearer tok123\x01\x01");
    }
    // All three mechanisms are offered in every round, so the choice rests on SASLMechanisms
    // alone.
    const std::string capabilities = std::string("IMAP4rev1 AUTH=XOAUTH2 AUTH=PLAIN AUTH=OAUTHBEARER") + (c.sasl_ir ? " SASL-IR" : "");
    // Without capabilities in the greeting the client asks for them first.
    server.Send("* OK ready\r\n").Expect("C1 CAPABILITY").Send("* CAPABILITY " + capabilities + "\r\nC1 OK done\r\n");
    if (c.sasl_ir) {
      server.Expect(std::string("C2 AUTHENTICATE ") + c.mechanism + " " + c.encoded);
    } else {
      // Without SASL-IR the command ends at the mechanism name, and the message has to wait for
      // the server's +.
      server.Expect(std::string("C2 AUTHENTICATE ") + c.mechanism).Send("+ \r\n").Expect(c.encoded);
    }
    server.Send("C2 OK Logged in\r\n");
    for (int i : {3, 4}) server.Expect("C" + std::to_string(i) + " CAPABILITY").Send(Tagged(kCapabilityReplies, i));
    server.Start();
    client_.Port = server.Port();
    client_.AuthType = ImapAuthenticationType::iatSASL;
    client_.SASLMechanisms = {c.mechanism};
    client_.Password = platform::Secret(c.secret);
    client_.Connect(true);
    EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
    client_.Disconnect(false);
    EXPECT_EQ(server.Finish(), std::vector<std::string>{});
  }
}

TEST_F(SignInTest, AnOAuthErrorChallengeIsAnsweredAndItsContentReported) {
  // XOAUTH2 answers with an empty line, OAUTHBEARER with ^A.
  for (const auto& [mechanism, answer] : {std::pair{"XOAUTH2", ""}, std::pair{"OAUTHBEARER", "AQ=="}}) {
    SCOPED_TRACE(mechanism);
    ScriptedServer server;
    // The greeting brings the capabilities, so no CAPABILITY comes first and AUTHENTICATE is C1.
    // The challenge arrives in place of a tagged answer; the server sends its NO only once the
    // client has replied to it.
    server.Send(std::string("* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=") + mechanism + "] ready\r\n")
        .Expect(std::string("C1 AUTHENTICATE ") + mechanism + " " +
                SaslEncode(SaslInitialResponse(mechanism, {"alice", "expired", "localhost", server.Port()}).View()))
        .Send("+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJtYWlsIn0=\r\n")
        .Expect(answer)
        .Send("C1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")
        .Expect("C2 CAPABILITY")
        .Send(Tagged(kCapabilityReplies, 2));
    server.Start();
    client_.Port = server.Port();
    client_.AuthType = ImapAuthenticationType::iatSASL;
    client_.SASLMechanisms = {mechanism};
    client_.Password = platform::Secret("expired");
    // A refused log-in does not throw; the reason is kept for LoginRefusal, which joins the
    // server's text with the decoded challenge.
    client_.Connect(true);
    EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
    const std::string refusal = client_.LoginRefusal();
    EXPECT_NE(refusal.find("Authentication failed"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(R"({"status":"401","schemes":"bearer","scope":"mail"})"), std::string::npos) << refusal;
    // The token is a word found in neither of the server's texts, so seeing it here could only
    // mean that it leaked.
    EXPECT_EQ(refusal.find("expired"), std::string::npos) << "the token must not show: " << refusal;
    client_.Disconnect(false);
    EXPECT_EQ(server.Finish(), std::vector<std::string>{});
  }
}

TEST_F(SignInTest, CapabilitiesAreAskedBeforeLoginWhenTheGreetingHasNone) {
  // LOGINDISABLED only in the CAPABILITY answer: still nothing secret is sent.
  server_.Send("* OK ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nC1 OK done\r\n")
      .Expect("C2 LOGOUT")
      .Send("* BYE\r\nC2 OK bye\r\n");
  // No TLS mode is set, so this is the client's default behaviour on a plain link.
  const std::string error = ConnectError();
  EXPECT_NE(error.find("announced LOGINDISABLED"), std::string::npos) << error;
  ExpectScriptHeld();
}

TEST_F(SignInTest, LoginDisabledOnAPlainLinkGetsNothingSecretAndOverTlsTakesPlain) {
  // Unencrypted: neither LOGIN nor AUTHENTICATE; the error says how to encrypt.
  server_.Send("* OK [CAPABILITY IMAP4rev1 SASL-IR LOGINDISABLED AUTH=PLAIN] ready\r\n")
      .Expect("C1 LOGOUT")
      .Send("* BYE\r\nC1 OK bye\r\n");
  const std::string error = ConnectError();
  EXPECT_NE(error.find("takes no log-in over an unencrypted connection (it announced LOGINDISABLED)"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("--tls or --starttls"), std::string::npos) << error;
  EXPECT_FALSE(client_.Connected());
  ExpectScriptHeld();

  // After STARTTLS the same server takes the password by AUTHENTICATE PLAIN,
  // and an [ALERT] in its answer reaches the user.
  ScriptedServer server;
  // Built after the server because the credentials include its port.
  const std::string plain = SaslEncode(SaslInitialResponse("PLAIN", {"alice", "secret", "localhost", server.Port()}).View());
  // LOGINDISABLED is still announced over TLS, so LOGIN stays ruled out. The client moves to
  // AUTHENTICATE PLAIN by itself, as the test never sets AuthType, and SASL-IR lets the message go
  // with the command.
  server.Send("* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED\r\nC1 OK done\r\n")
      .Expect("C2 STARTTLS")
      .Send("C2 OK go\r\n")
      .StartTls()
      .Expect("C3 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 SASL-IR LOGINDISABLED AUTH=PLAIN\r\nC3 OK done\r\n")
      .Expect("C4 AUTHENTICATE PLAIN " + plain)
      .Send("C4 OK [ALERT] Your password expires in 3 days\r\n");
  for (int i : {5, 6}) server.Expect("C" + std::to_string(i) + " CAPABILITY").Send(Tagged(kCapabilityReplies, i));
  server.Start();
  std::vector<std::string> alerts;
  client_.OnAlert = [&](ImapClient&, const std::string& text) { alerts.push_back(text); };
  client_.Port = server.Port();
  client_.SetUseTLS(UseTLSMode::utUseRequireTLS);
  client_.Connect(true);
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  // Exactly one alert, with its code removed, although the log-in succeeded.
  EXPECT_EQ(alerts, std::vector<std::string>{"Your password expires in 3 days"});
  client_.Disconnect(false);
  EXPECT_EQ(server.Finish(), std::vector<std::string>{});
}

TEST_F(SignInTest, MechanismChoiceFollowsWhatTheServerOffers) {
  struct Case {
    const char* name;
    const char* capabilities;
    ImapAuthenticationType type;
    StringList mechanisms;
    const char* chosen;  // the mechanism of the AUTHENTICATE sent; null: none is sent
  };
  // The client's order decides: in the first row the server names XOAUTH2 first, yet OAUTHBEARER
  // is used. The second row shows that names match whatever their case and are sent in the
  // client's spelling. In the third nothing matches, so the client logs out without trying PLAIN
  // or LOGIN.
  const Case cases[] = {
      {"first preference offered", "IMAP4rev1 SASL-IR AUTH=XOAUTH2 AUTH=OAUTHBEARER", ImapAuthenticationType::iatSASL,
       {"OAUTHBEARER", "XOAUTH2"}, "OAUTHBEARER"},
      {"second preference offered", "IMAP4rev1 SASL-IR AUTH=xoauth2", ImapAuthenticationType::iatSASL,
       {"OAUTHBEARER", "XOAUTH2"}, "XOAUTH2"},
      {"none in common", "IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=LOGIN", ImapAuthenticationType::iatSASL,
       {"OAUTHBEARER", "XOAUTH2"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    server.Send(std::string("* OK [CAPABILITY ") + c.capabilities + "] ready\r\n");
    if (c.chosen != nullptr) {
      const SaslCredentials credentials{"alice", "secret", "localhost", server.Port()};
      server.Expect(std::string("C1 AUTHENTICATE ") + c.chosen + " " + SaslEncode(SaslInitialResponse(c.chosen, credentials).View()))
          .Send("C1 OK Logged in\r\n");
      for (int i : {2, 3}) server.Expect("C" + std::to_string(i) + " CAPABILITY").Send(Tagged(kCapabilityReplies, i));
    } else {
      server.Expect("C1 LOGOUT").Send("* BYE\r\nC1 OK bye\r\n");
    }
    server.Start();
    client_.Port = server.Port();
    client_.AuthType = c.type;
    client_.SASLMechanisms = c.mechanisms;
    std::string error;
    try {
      client_.Connect(true);
      // Reached only after a successful sign-in; a SignInError skips it, the script having ended
      // in LOGOUT.
      client_.Disconnect(false);
    } catch (const SignInError& e) {
      error = e.what();
    }
    // The text names both lists, the client's wishes and the server's offers, each in its own
    // order.
    EXPECT_EQ(error, c.chosen != nullptr ? ""
                                         : "The server localhost offers no log-in by OAUTHBEARER or XOAUTH2 (it "
                                           "offers PLAIN, LOGIN).");
    EXPECT_EQ(server.Finish(), std::vector<std::string>{});
  }
}

TEST_F(SignInTest, ASecondChallengeIsCancelled) {
  // Without SASL-IR the first + only asks for the message. The next one is an error challenge and
  // gets the empty answer; a further one gets *, which cancels the exchange so that a server
  // repeating itself cannot keep the client in a loop. The BAD that follows counts as a refused
  // log-in, so Connect returns normally. The bare + without a space is accepted as a continuation
  // too.
  server_.Send("* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready\r\n")
      .Expect("C1 AUTHENTICATE XOAUTH2")
      .Send("+\r\n")
      .Expect("dXNlcj1hbGljZQFhdXRoPUJlYXJlciB0b2sxMjMBAQ==")
      .Send("+ e30=\r\n")
      .Expect("")
      .Send("+ e30=\r\n")
      .Expect("*")
      .Send("C1 BAD cancelled\r\n")
      .Expect("C2 CAPABILITY")
      .Send(Tagged(kCapabilityReplies, 2));
  client_.AuthType = ImapAuthenticationType::iatSASL;
  client_.SASLMechanisms = {"XOAUTH2"};
  client_.Password = platform::Secret("tok123");
  EXPECT_EQ(ConnectError(), "");
  EXPECT_EQ(client_.State(), ConnectionState::NonAuthenticated);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::imap
