#pragma once

#include <memory>
#include <string>

#include "platform/socket_handler.h"
#include "platform/tls_byte_source.h"

namespace qf::platform {

// The TLS transport. In pass-through mode it is a plain TCP connection; in
// encrypting mode it runs the TLS client handshake right after connecting,
// before any byte is read, within the greeting limit (see TlsByteSource for
// what is verified).
class TlsSocketHandler final : public SocketHandler {
 public:
  void SetPassThrough(bool pass_through) { pass_through_ = pass_through; }
  bool PassThrough() const { return pass_through_; }
  bool IsTlsHandler() const override { return true; }
  // Turns the open plain connection into a TLS one (after the server agreed to
  // STARTTLS), verifying the server as a TLS connection does from the start.
  // Any byte the server sent before the handshake is refused: it would be
  // read as if it had come encrypted. On failure the connection is closed.
  void StartTls(const std::string& host);

 protected:
  std::unique_ptr<ByteSource> Connect(const std::string& host, std::uint16_t port) override;
  std::string NoGreetingText() const override;

 private:
  bool pass_through_ = true;
};

}  // namespace qf::platform
