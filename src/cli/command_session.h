#pragma once

#include <string>

#include "cli/command_line.h"
#include "imap/imap_client.h"
#include "platform/secret.h"
#include "platform/tls_socket_handler.h"

namespace qf::cli {

// Sets a client up before its first connection: what it asks for and where
// the server's alerts go.
void SetUpClient(imap::ImapClient& client, const ExportOptions& o);
// SetUpClient, and the warning that `program` gives once for an unencrypted link.
void PrepareClient(imap::ImapClient& client, const ExportOptions& o, const char* program);
// Connects and signs in; again after a lost connection.
void ConnectClient(imap::ImapClient& client, platform::TlsSocketHandler& handler, const ExportOptions& o,
                   const platform::Secret& password);
// The exit status of a stop by a signal: 128 and its number (130, 143).
int SignalStatus();

}  // namespace qf::cli
