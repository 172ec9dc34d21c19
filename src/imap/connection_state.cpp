/*
 * Gives the wording that CheckConnectionState puts into its error message.
 */
#include "imap/connection_state.h"

namespace qf::imap {

std::string ConnectionStateName(ConnectionState state) {
  // Without a default label, compilers can warn when a new state is not handled here.
  switch (state) {
    case ConnectionState::Any:
      return "Any";
    case ConnectionState::NonAuthenticated:
      return "Non Authenticated";
    case ConnectionState::Authenticated:
      return "Authenticated";
    case ConnectionState::Selected:
      return "Selected";
    case ConnectionState::DisconnectedByServer:
      break;
  }
  return {};
}

}  // namespace qf::imap
