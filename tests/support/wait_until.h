#pragma once

#include <chrono>
#include <thread>

#include "platform/socket_handler.h"

namespace qf::test {

// Waits (up to two seconds) until the handler sees that the peer has closed
// the connection and nothing is left to read; false if that never happens.
inline bool WaitUntilPeerClosed(platform::SocketHandler& handler) {
  for (int i = 0; i < 400; ++i) {
    if (!handler.Connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace qf::test
