#include "exporter/account_connection.h"

#include "platform/error.h"

namespace qf::exporter {

void ConnectAccount(imap::ImapClient& client, platform::SocketHandler& handler, const Account& account) {
  client.Host = account.Host;
  client.Username = account.Username;
  client.Password = account.Password;
  // Choosing the TLS mode moves the client's port between 143 and 993; a port
  // given here is taken as it is.
  client.SetIOHandler(&handler);
  client.SetUseTLS(account.UseTLS ? imap::UseTLSMode::utUseImplicitTLS : imap::UseTLSMode::utNoTLSSupport);
  if (account.Port != 0) client.Port = account.Port;
  client.Connect(true);
  if (client.State() == imap::ConnectionState::NonAuthenticated) {
    // A refused log-in ends the connection, so the caller and the socket agree.
    const std::string refusal = client.LoginRefusal();
    client.Disconnect(false);
    throw platform::Error("The server refused the login: " + refusal);
  }
}

}  // namespace qf::exporter
