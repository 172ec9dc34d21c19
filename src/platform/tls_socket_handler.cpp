/*
 * Chooses what a connection's bytes travel through: the bare socket in pass-through mode, else a
 * TLS session wrapped round it. StartTls replaces the source of an open plain connection and then
 * leaves pass-through mode, which also changes the text for a missing greeting.
 */
#include "platform/tls_socket_handler.h"

#include "platform/socket_byte_source.h"

namespace qf::platform {

std::unique_ptr<ByteSource> TlsSocketHandler::Connect(const std::string& host, std::uint16_t port) {
  std::unique_ptr<SocketByteSource> socket = SocketByteSource::Connect(host, port, Limits().connect_ms);
  if (pass_through_) return socket;
  return TlsByteSource::Begin(std::move(socket), host, Limits().greeting_ms, TlsByteSource::Start::kImplicit);
}

void TlsSocketHandler::StartTls(const std::string& host) {
  const bool early_bytes = HasBufferedData();
  UpgradeSource([&](std::unique_ptr<ByteSource> source) -> std::unique_ptr<ByteSource> {
    auto* socket = dynamic_cast<SocketByteSource*>(source.get());
    if (socket == nullptr) throw TlsError("TLS is already on for the connection to " + host + ".");
    if (early_bytes || socket->HasWaitingInput()) {
      throw TlsError("The server " + host +
                     " sent data after agreeing to STARTTLS and before the TLS handshake; the connection was "
                     "closed, as those bytes could come from someone between this computer and the server.");
    }
    // Ownership passes to a pointer of the derived type that Begin takes. The release comes after
    // the checks, so when one of them throws, `source` still owns the socket.
    source.release();
    return TlsByteSource::Begin(std::unique_ptr<SocketByteSource>(socket), host, Limits().greeting_ms,
                                TlsByteSource::Start::kAfterStartTls);
  });
  // Reached only when the upgrade did not throw, so a failed one leaves the mode as it was.
  pass_through_ = false;
}

std::string TlsSocketHandler::NoGreetingText() const {
  if (pass_through_) return SocketHandler::NoGreetingText();
  return "No greeting from the server within " + DescribeDuration(Limits().greeting_ms) + " after the TLS handshake.";
}

}  // namespace qf::platform
