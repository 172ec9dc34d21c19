#pragma once

#include <string>

#include "platform/error.h"

namespace qf::platform {

// A failed socket call. `Code` is the operating system's error number.
class SocketError : public Error {
 public:
  SocketError(int code, const std::string& message);
  int Code() const { return code_; }
  // True when the peer reset the connection.
  bool IsConnectionReset() const;

 private:
  int code_;
};

// The peer closed the connection and every byte it sent has been read.
class ConnectionClosedGracefullyError : public Error {
 public:
  ConnectionClosedGracefullyError();
};

// An operation needed an open connection and there was none.
class NotConnectedError : public Error {
 public:
  NotConnectedError();
};

// A received line was longer than the handler accepts.
class MaxLineLengthExceededError : public Error {
 public:
  MaxLineLengthExceededError();
};

// The TLS handshake failed, or the server's certificate did not pass verification.
class TlsError : public Error {
 public:
  using Error::Error;
};

// The TLS library could not give the handler a context.
class CouldNotLoadSSLLibraryError : public Error {
 public:
  CouldNotLoadSSLLibraryError();
};

}  // namespace qf::platform
