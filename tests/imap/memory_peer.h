#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imap/imap_client.h"
#include "memory_byte_source.h"
#include "platform/plain_socket_handler.h"

namespace qf::test {

// A client whose transport is a peer in memory: deterministic, no sockets, no
// waiting. The peer's answers are queued and released one per command line.
class MemoryPeerTest : public ::testing::Test {
 protected:
  using AtEnd = platform::MemoryByteSource::AtEnd;

  // Attaches a peer that first sends `input`; after its queued answers run out
  // it falls silent (or does what `at_end` says).
  platform::MemoryByteSource& Peer(std::string input, AtEnd at_end = AtEnd::kSilence,
                                   std::size_t piece = std::numeric_limits<std::size_t>::max()) {
    auto source = std::make_unique<platform::MemoryByteSource>(std::move(input), piece, at_end);
    peer_ = source.get();
    handler_.Attach(std::move(source));
    client_.SetIOHandler(&handler_);
    client_.SetOnDisconnected([this] { ++disconnects_; });
    return *peer_;
  }

  platform::PlainSocketHandler handler_;
  imap::ImapClient client_;
  platform::MemoryByteSource* peer_ = nullptr;
  int disconnects_ = 0;
};

}  // namespace qf::test
