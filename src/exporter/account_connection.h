#pragma once

#include <cstdint>
#include <string>

#include "exporter/oauth2_token.h"
#include "imap/imap_client.h"
#include "platform/secret.h"
#include "platform/socket_handler.h"

namespace qf::exporter {

// What is needed to reach and log in to one account; built with designated
// initializers (every member has a default, so none need be named).
struct Account {
  std::string Host{};
  std::uint16_t Port = 0;  // 0: the client's port, moved between 143 and 993 by the TLS mode
  std::string Username{};
  platform::Secret Password{};
  // Plain, TLS from the first byte, or STARTTLS; the server's certificate is
  // verified whenever TLS is used.
  imap::UseTLSMode Tls = imap::UseTLSMode::utNoTLSSupport;
  // When set, the account signs in with a token from here (OAUTHBEARER, else
  // XOAUTH2) and Password is not used.
  OAuth2TokenSource OAuth2Token{};
};

// The TLS mode of a connection: TLS from the first byte when `implicit_tls`,
// else STARTTLS (required) when `start_tls`, else none.
imap::UseTLSMode TlsModeFor(bool implicit_tls, bool start_tls);

// Sets the client up for the account (`handler` as its transport; with a TLS
// mode it must be a TLS handler) and connects with log-in; a token is fetched
// anew for each call. A refused log-in closes the connection and throws an
// error with the server's words; every other failure is thrown as the client
// reports it. The password or token is wiped from the client afterwards.
void ConnectAccount(imap::ImapClient& client, platform::SocketHandler& handler, const Account& account);
// Ends the connection, with LOGOUT when `log_out`; what the session did is
// told already, so a failure to end it changes nothing and is not thrown.
void DisconnectQuietly(imap::ImapClient& client, bool log_out);

}  // namespace qf::exporter
