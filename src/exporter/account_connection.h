#pragma once

#include <cstdint>
#include <string>

#include "imap/imap_client.h"
#include "platform/socket_handler.h"

namespace qf::exporter {

// What is needed to reach and log in to one account.
struct Account {
  std::string Host;
  std::uint16_t Port = 0;  // 0: the client's port, moved between 143 and 993 by the TLS mode
  std::string Username;
  std::string Password;
  bool UseTLS = false;  // TLS from the first byte, the server's certificate verified
};

// Sets the client up for the account (`handler` as its transport; with UseTLS
// it must be a TLS handler) and connects with log-in. A refused log-in closes
// the connection and throws an error with the server's words; every other
// failure is thrown as the client reports it.
void ConnectAccount(imap::ImapClient& client, platform::SocketHandler& handler, const Account& account);

}  // namespace qf::exporter
