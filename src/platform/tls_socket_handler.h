#pragma once

#include <string>

#include "platform/socket_handler.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qf::platform {

// Cipher list given to the TLS library.
inline constexpr const char* kTlsCipherList = "AES:ALL:!aNULL:!eNULL:+RC4:@STRENGTH";

// The TLS transport. In pass-through mode it is a plain TCP connection; in
// encrypting mode it performs the TLS client handshake right after connecting,
// before any byte is read, and verifies the server's certificate chain against
// the platform's trust store (SSL_CERT_FILE / SSL_CERT_DIR are honoured) and the
// certificate's name against the host that was asked for. The highest protocol
// version both sides support is negotiated; no client certificate is sent.
class TlsSocketHandler final : public SocketHandler {
 public:
  TlsSocketHandler();
  ~TlsSocketHandler() override;

  void SetPassThrough(bool pass_through) { pass_through_ = pass_through; }
  bool PassThrough() const { return pass_through_; }
  bool IsTlsHandler() const override { return true; }

 protected:
  void StartSession(const std::string& host) override;
  IoResult ReceiveSome(char* buffer, std::size_t capacity) override;
  IoResult SendSome(const char* data, std::size_t count) override;
  void EndSession() override;

 private:
  void Handshake(const std::string& host);
  IoResult Classify(int rc, const char* operation);

  bool pass_through_ = true;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
};

}  // namespace qf::platform
