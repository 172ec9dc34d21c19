#pragma once

#include <cstddef>

#include "platform/deadline.h"

namespace qf::platform {

// What one non-blocking transfer did.
enum class IoStatus { kDone, kWantRead, kWantWrite, kEndOfStream };
struct IoResult {
  IoStatus status;
  std::size_t count;
};

// Where the transport's bytes come from and go to: a TCP socket, a TLS session
// on one, or memory. Sources never block on their own; the buffered layer above
// waits through WaitFor with a deadline. Errors are thrown as TransportError kinds.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Takes up to `capacity` received bytes; kWantRead/kWantWrite when the caller
  // must wait first, kEndOfStream once the peer has closed.
  virtual IoResult ReceiveSome(char* buffer, std::size_t capacity) = 0;
  // Hands up to `count` bytes to the peer.
  virtual IoResult SendSome(const char* data, std::size_t count) = 0;
  // Waits until the source can go on after kWantRead/kWantWrite; false when the
  // deadline passed first.
  virtual bool WaitFor(IoStatus want, const Deadline& deadline) = 0;
};

}  // namespace qf::platform
