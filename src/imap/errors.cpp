/*
 * Holds the fixed message texts of the IMAP errors, so that a throw site names only the type and
 * the wording stays in one place.
 */
#include "imap/errors.h"

namespace qf::imap {

NumberInvalidError::NumberInvalidError()
    : Error("Number parameter (relative message number or UID) is invalid; Must be 1 or greater.") {}

// Used when a BYE carries no text, so a likely cause is offered instead.
DisconnectedProbablyIdledOutError::DisconnectedProbablyIdledOutError()
    : Error(
          "Server has gracefully disconnected you, possibly because the connection was idle for "
          "too long.") {}
// Used when the BYE has text: "* BYE shutting down" is reported with "shutting down" at the end.
DisconnectedProbablyIdledOutError::DisconnectedProbablyIdledOutError(const std::string& server_text)
    : Error("The server ended the connection: " + server_text) {}

AlreadyConnectedError::AlreadyConnectedError() : Error("Already connected.") {}
HostRequiredError::HostRequiredError() : Error("A host name is required to connect.") {}
PortRequiredError::PortRequiredError() : Error("A port number is required to connect.") {}
TLSCanNotSetWhileConnectedError::TLSCanNotSetWhileConnectedError()
    : Error("This value can not be set while the client is connected.") {}
TLSHandlerRequiredError::TLSHandlerRequiredError()
    : Error("SSL IOHandler is required for this setting") {}

}  // namespace qf::imap
