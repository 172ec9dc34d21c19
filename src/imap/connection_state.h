#pragma once

#include <string>

namespace qf::imap {

// States of an IMAP connection, in their fixed order.
enum class ConnectionState { Any, NonAuthenticated, Authenticated, Selected, DisconnectedByServer };

// The name used in error messages ("Non Authenticated"); empty for DisconnectedByServer.
std::string ConnectionStateName(ConnectionState state);

}  // namespace qf::imap
