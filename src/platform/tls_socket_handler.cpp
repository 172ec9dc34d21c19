#include "platform/tls_socket_handler.h"

#include "platform/socket_byte_source.h"

namespace qf::platform {

std::unique_ptr<ByteSource> TlsSocketHandler::Connect(const std::string& host, std::uint16_t port) {
  std::unique_ptr<SocketByteSource> socket = SocketByteSource::Connect(host, port, Limits().connect_ms);
  if (pass_through_) return socket;
  return TlsByteSource::Start(std::move(socket), host, Limits().greeting_ms);
}

std::string TlsSocketHandler::NoGreetingText() const {
  if (pass_through_) return SocketHandler::NoGreetingText();
  return "No greeting from the server within " + DescribeDuration(Limits().greeting_ms) + " after the TLS handshake.";
}

}  // namespace qf::platform
