#pragma once

#include <functional>

#include "imap/imap_client.h"
#include "platform/tls_socket_handler.h"

namespace qf::exporter {

// How a run gets connections besides the one it is given. These belong to
// the owner that made the run (a window, a command, a worker thread) and are
// never handed on to another thread with the settings.
struct SessionSignIns {
  // Signs the run's own client in again after the connection was lost (a
  // token helper runs again); empty: a lost connection ends the run.
  std::function<void()> Again{};
  // Signs in a session of its own that fetches ahead, on that session's
  // thread; empty: the run fetches over its own connection only.
  std::function<void(imap::ImapClient&, platform::TlsSocketHandler&)> Another{};
};

}  // namespace qf::exporter
