#pragma once

#include <gtest/gtest.h>

#include "imap/imap_client.h"
#include "platform/plain_socket_handler.h"
#include "scripted_server.h"

namespace qf::test {

// A client on a plain transport, pointed at a scripted server.
class ScriptedSessionTest : public ::testing::Test {
 protected:
  ScriptedSessionTest() {
    client_.SetIOHandler(&handler_);
    client_.Host = "127.0.0.1";
    client_.Port = server_.Port();
    client_.SetOnDisconnected([this] { ++disconnects_; });
  }

  // Starts the script; call after adding its steps.
  void Start() { server_.Start(); }
  // Checks that the client sent exactly what the script expects.
  void ExpectScriptHeld() { EXPECT_EQ(server_.Finish(), std::vector<std::string>{}); }

  ScriptedServer server_;
  platform::PlainSocketHandler handler_;
  imap::ImapClient client_;
  int disconnects_ = 0;
};

}  // namespace qf::test
