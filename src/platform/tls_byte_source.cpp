/*
 * Runs a TLS client session over a connected, non-blocking socket. Begin creates the object,
 * prepares the OpenSSL context and session and completes the handshake before handing it out, so
 * callers never hold a half-open session. After that, each receive or send makes one OpenSSL
 * attempt, and Classify turns anything but success into a status or an exception; a want status
 * says what to pass to WaitFor before trying again. OpenSSL keeps its error queue per thread, so
 * the queue is emptied before each attempt whose outcome is examined.
 */
#include "platform/tls_byte_source.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/socket_errors.h"
#include "platform/transport_limits.h"

namespace qf::platform {
namespace {

// Takes errors off the queue, oldest first, until none is left, so a second call in a row returns
// an empty string.
std::string TakeOpenSslErrors() {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

// True when the first queued error says the peer did not speak TLS at all
// (typically a plain IMAP greeting read as a TLS record).
bool PeerSpokeNoTls() {
  // Peeking leaves the error queued, so that TakeOpenSslErrors can still put it into the message
  // afterwards.
  const unsigned long e = ERR_peek_error();
  if (ERR_GET_LIB(e) != ERR_LIB_SSL) return false;
  const int reason = ERR_GET_REASON(e);
  return reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_UNKNOWN_PROTOCOL ||
         reason == SSL_R_PACKET_LENGTH_TOO_LONG || reason == SSL_R_RECORD_LENGTH_MISMATCH;
}

// Tells numeric addresses from names, which SetUp verifies differently. The 16 bytes hold the
// larger, IPv6 form.
bool IsIpAddress(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

void IgnoreSigpipeOnce() {
  // The TLS library writes to the socket with write(), which raises SIGPIPE on a
  // connection the peer has closed; the error must come back as a result instead.
  static std::once_flag once;
  // The signal disposition belongs to the whole process, so this affects its other sockets and
  // pipes too.
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

std::unique_ptr<TlsByteSource> TlsByteSource::Begin(std::unique_ptr<SocketByteSource> socket,
                                                    const std::string& host, int limit_ms, Start start) {
  std::unique_ptr<TlsByteSource> source(new TlsByteSource(std::move(socket)));
  // If this or the handshake throws, the destructor of `source` frees whatever had been created by
  // then.
  source->SetUp(host);
  source->Handshake(host, limit_ms, start);
  return source;
}

TlsByteSource::~TlsByteSource() {
  // Either pointer can still be null when SetUp threw part of the way. The socket is a member and
  // is destroyed after this body, so it is still there for SSL_shutdown to write to.
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);  // best effort: the socket is non-blocking and closes next
    SSL_free(ssl_);
  }
  if (context_ != nullptr) SSL_CTX_free(context_);
  ERR_clear_error();
}

void TlsByteSource::SetUp(const std::string& host) {
  IgnoreSigpipeOnce();
  ERR_clear_error();
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) throw CouldNotLoadSSLLibraryError();
  if (SSL_CTX_set_cipher_list(context_, kTlsCipherList) != 1 || SSL_CTX_set_default_verify_paths(context_) != 1) {
    throw TlsError("Could not set up TLS: " + TakeOpenSslErrors());
  }
  // With peer verification on, a certificate that fails the check makes SSL_connect fail; the null
  // callback means that nothing overrides that verdict.
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  // Servers often close without a TLS close_notify; treat that as an ordinary end.
  SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
  ssl_ = SSL_new(context_);
  if (ssl_ == nullptr || SSL_set_fd(ssl_, socket_->Fd()) != 1) {
    throw TlsError("Could not set up TLS: " + TakeOpenSslErrors());
  }
  // An address is matched against the certificate's IP entries and a name against its host names.
  // The server name extension is defined for host names only, so it is left out for an address.
  const bool is_ip = IsIpAddress(host);
  const int host_set = is_ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str())
                             : SSL_set1_host(ssl_, host.c_str());
  if (host_set != 1) throw TlsError("Could not set up TLS for host '" + host + "'");
  if (!is_ip) SSL_set_tlsext_host_name(ssl_, host.c_str());
}

void TlsByteSource::Handshake(const std::string& host, int limit_ms, Start start) {
  // After STARTTLS the server has agreed to TLS, so the port is the right one.
  const bool implicit = start == Start::kImplicit;
  // One deadline covers the whole handshake: each wait gets only what is left, so a server that
  // answers in small pieces cannot stretch the limit.
  const Deadline deadline = Deadline::After(limit_ms);
  for (;;) {
    ERR_clear_error();
    // Cleared so that a non-zero errno after a failure comes from this attempt and not from an
    // earlier call.
    errno = 0;
    const int rc = SSL_connect(ssl_);
    if (rc == 1) return;
    const int error = SSL_get_error(ssl_, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      const IoStatus want = error == SSL_ERROR_WANT_READ ? IoStatus::kWantRead : IoStatus::kWantWrite;
      if (!socket_->WaitFor(want, deadline)) {
        throw TimeoutError("No TLS handshake from " + host + " within " + DescribeDuration(limit_ms) +
                           (implicit ? ". Is this port a plain IMAP port? Try unticking TLS, or STARTTLS on it."
                                     : " after it agreed to STARTTLS."));
      }
      continue;
    }
    // Tested before the general errors, because a refused certificate also queues a library error
    // that says less about the reason.
    const long verify = SSL_get_verify_result(ssl_);
    if (verify != X509_V_OK) {
      throw TlsError("The certificate of " + host + " was not accepted: " + X509_verify_cert_error_string(verify));
    }
    if (PeerSpokeNoTls()) {
      throw TlsError("The server " + host +
                     (implicit ? " did not answer with TLS; this port may be a plain IMAP port. Try unticking TLS, "
                                 "or STARTTLS on it. ("
                               : " did not answer with TLS after it agreed to STARTTLS. (") +
                     TakeOpenSslErrors() + ")");
    }
    std::string detail = TakeOpenSslErrors();
    // An empty queue means that the failure came from the socket: errno explains it if it was set,
    // else the connection simply ended.
    if (detail.empty()) {
      detail = error == SSL_ERROR_SYSCALL && errno != 0 ? std::strerror(errno) : "the server closed the connection";
    }
    throw TlsError("TLS handshake with " + host + " failed: " + detail);
  }
}

// `rc` must come from the SSL call made just before on this thread, with the error queue and errno
// cleared ahead of it, because SSL_get_error looks at the queue as well as at `rc`.
IoResult TlsByteSource::Classify(int rc, const char* operation) {
  switch (SSL_get_error(ssl_, rc)) {
    case SSL_ERROR_WANT_READ:
      return {IoStatus::kWantRead, 0};
    case SSL_ERROR_WANT_WRITE:
      return {IoStatus::kWantWrite, 0};
    // This is an end announced by close_notify; a system call error with errno still 0 is an end
    // without one, and both are reported alike.
    case SSL_ERROR_ZERO_RETURN:
      return {IoStatus::kEndOfStream, 0};
    case SSL_ERROR_SYSCALL:
      if (errno == 0) return {IoStatus::kEndOfStream, 0};
      throw SocketError(errno, std::string(operation) + " failed: " + std::strerror(errno));
    default:
      throw TlsError(std::string(operation) + " failed: " + TakeOpenSslErrors());
  }
}

IoResult TlsByteSource::ReceiveSome(char* buffer, std::size_t capacity) {
  ERR_clear_error();
  errno = 0;
  std::size_t read = 0;
  const int rc = SSL_read_ex(ssl_, buffer, capacity, &read);
  if (rc == 1) return {IoStatus::kDone, read};
  return Classify(rc, "Receiving from the server");
}

IoResult TlsByteSource::SendSome(const char* data, std::size_t count) {
  ERR_clear_error();
  errno = 0;
  std::size_t written = 0;
  const int rc = SSL_write_ex(ssl_, data, count, &written);
  if (rc == 1) return {IoStatus::kDone, written};
  return Classify(rc, "Sending to the server");
}

bool TlsByteSource::WaitFor(IoStatus want, const Deadline& deadline) {
  // Bytes that the TLS layer has already decrypted need no wait.
  if (want == IoStatus::kWantRead && SSL_pending(ssl_) > 0) return true;
  return socket_->WaitFor(want, deadline);
}

}  // namespace qf::platform
