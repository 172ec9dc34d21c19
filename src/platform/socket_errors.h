#pragma once

#include <string>

#include "platform/error.h"

namespace qf::platform {

// Every failure of the transport: callers that only need to know that the
// connection is unusable catch this one class.
class TransportError : public Error {
 public:
  using Error::Error;
};

// A failed socket call. `Code` is the operating system's error number.
class SocketError : public TransportError {
 public:
  SocketError(int code, const std::string& message);
  int Code() const { return code_; }
  // True when the peer reset the connection.
  bool IsConnectionReset() const;

 private:
  int code_;
};

// The peer closed the connection and every byte it sent has been read.
class ConnectionClosedGracefullyError : public TransportError {
 public:
  ConnectionClosedGracefullyError();
};

// An operation needed an open connection and there was none.
class NotConnectedError : public TransportError {
 public:
  NotConnectedError();
};

// A received line was longer than the handler accepts.
class MaxLineLengthExceededError : public TransportError {
 public:
  MaxLineLengthExceededError();
};

// The TLS handshake failed, or the server's certificate did not pass verification.
class TlsError : public TransportError {
 public:
  using TransportError::TransportError;
};

// The TLS library could not give the handler a context.
class CouldNotLoadSSLLibraryError : public TransportError {
 public:
  CouldNotLoadSSLLibraryError();
};

// The peer stayed silent for longer than a limit allows.
class TimeoutError : public TransportError {
 public:
  using TransportError::TransportError;
};

}  // namespace qf::platform
