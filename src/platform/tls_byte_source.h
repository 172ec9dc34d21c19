#pragma once

#include <memory>
#include <string>

#include "platform/byte_source.h"
#include "platform/socket_byte_source.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qf::platform {

// Cipher list given to the TLS library.
inline constexpr const char* kTlsCipherList = "AES:ALL:!aNULL:!eNULL:+RC4:@STRENGTH";

// A TLS client session over a TCP connection. The highest protocol version both
// sides support is negotiated; the server's certificate chain is verified
// against the platform's trust store (SSL_CERT_FILE / SSL_CERT_DIR are honoured)
// and its name against the host that was asked for. No client certificate is sent.
class TlsByteSource final : public ByteSource {
 public:
  // How the session begins: on a new connection, or on an open one after the
  // server agreed to STARTTLS (the error texts differ).
  enum class Start { kImplicit, kAfterStartTls };

  // Runs the handshake on `socket`; `host` is what the user typed. Throws TlsError
  // when the handshake fails or the certificate is refused, and TimeoutError when
  // the server has not finished its part within `limit_ms`.
  static std::unique_ptr<TlsByteSource> Begin(std::unique_ptr<SocketByteSource> socket,
                                              const std::string& host, int limit_ms, Start start);
  ~TlsByteSource() override;
  TlsByteSource(const TlsByteSource&) = delete;
  TlsByteSource& operator=(const TlsByteSource&) = delete;

  IoResult ReceiveSome(char* buffer, std::size_t capacity) override;
  IoResult SendSome(const char* data, std::size_t count) override;
  bool WaitFor(IoStatus want, const Deadline& deadline) override;

 private:
  explicit TlsByteSource(std::unique_ptr<SocketByteSource> socket) : socket_(std::move(socket)) {}
  void SetUp(const std::string& host);
  void Handshake(const std::string& host, int limit_ms, Start start);
  IoResult Classify(int rc, const char* operation);

  std::unique_ptr<SocketByteSource> socket_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
};

}  // namespace qf::platform
