#pragma once

#include <string>

#include "platform/error.h"

namespace qf::imap {

using platform::Error;

// A reply that could not be understood.
class ReplyError : public Error {
 public:
  using Error::Error;
};

// An IMAP reply whose lines do not have the expected form.
class ImapReplyError : public ReplyError {
 public:
  using ReplyError::ReplyError;
};

// A command that the current connection state does not allow.
class ConnectionStateError : public Error {
 public:
  using Error::Error;
};

// A message number (or UID) below 1.
class NumberInvalidError : public Error {
 public:
  NumberInvalidError();
};

// The server said BYE in the middle of a command, or between commands (then
// the text carries what the server said).
class DisconnectedProbablyIdledOutError : public Error {
 public:
  DisconnectedProbablyIdledOutError();
  explicit DisconnectedProbablyIdledOutError(const std::string& server_text);
};

// Opening a connection on a client that already has one.
class AlreadyConnectedError : public Error {
 public:
  AlreadyConnectedError();
};

// Opening a connection without a host.
class HostRequiredError : public Error {
 public:
  HostRequiredError();
};

// Opening a connection to port 0.
class PortRequiredError : public Error {
 public:
  PortRequiredError();
};

// Changing the TLS mode while connected.
class TLSCanNotSetWhileConnectedError : public Error {
 public:
  TLSCanNotSetWhileConnectedError();
};

// Choosing a TLS mode while the transport cannot encrypt.
class TLSHandlerRequiredError : public Error {
 public:
  TLSHandlerRequiredError();
};

// Signing in could not go the way the chosen modes demand: STARTTLS not
// offered or refused, or no AUTHENTICATE mechanism in common with the server.
// Nothing secret was sent.
class SignInError : public Error {
 public:
  using Error::Error;
};

// A command argument that cannot be put on the wire (it holds CR, LF or NUL).
class CommandArgumentError : public Error {
 public:
  using Error::Error;
};

}  // namespace qf::imap
