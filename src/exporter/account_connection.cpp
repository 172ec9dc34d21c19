#include "exporter/account_connection.h"

#include "imap/sasl.h"
#include "platform/error.h"
#include "platform/scope_guard.h"

namespace qf::exporter {
namespace {

void ChooseSignIn(imap::ImapClient& client, const Account& account) {
  if (account.OAuth2Token.IsSet()) {
    client.AuthType = imap::ImapAuthenticationType::iatSASL;
    client.SASLMechanisms = {std::string(imap::kSaslOAuthBearer), std::string(imap::kSaslXOAuth2)};
    client.Password = FetchOAuth2Token(account.OAuth2Token);
  } else {
    client.AuthType = imap::ImapAuthenticationType::iatUserPass;
    client.SASLMechanisms.clear();
    client.Password = account.Password;
  }
}

}  // namespace

imap::UseTLSMode TlsModeFor(bool implicit_tls, bool start_tls) {
  if (implicit_tls) return imap::UseTLSMode::utUseImplicitTLS;
  return start_tls ? imap::UseTLSMode::utUseRequireTLS : imap::UseTLSMode::utNoTLSSupport;
}

void ConnectAccount(imap::ImapClient& client, platform::SocketHandler& handler, const Account& account) {
  client.Host = account.Host;
  client.Username = account.Username;
  // Choosing the TLS mode moves the client's port between 143 and 993; a port
  // given here is taken as it is.
  client.SetIOHandler(&handler);
  client.SetUseTLS(account.Tls);
  if (account.Port != 0) client.Port = account.Port;
  // The client holds the password or token only while it signs in.
  const platform::ScopeExit forget([&client] { client.Password.clear(); });
  ChooseSignIn(client, account);
  client.Connect(true);
  if (client.State() == imap::ConnectionState::NonAuthenticated) {
    // A refused log-in ends the connection, so the caller and the socket agree.
    const std::string refusal = client.LoginRefusal();
    client.Disconnect(false);
    throw platform::Error("The server refused the login: " + refusal);
  }
}

void DisconnectQuietly(imap::ImapClient& client, bool log_out) {
  try {
    client.Disconnect(log_out);
  } catch (...) {
    // See above: nothing depends on how the session ended.
  }
}

}  // namespace qf::exporter
