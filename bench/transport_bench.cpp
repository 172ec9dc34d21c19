// Reading a 50 MiB literal through the transport over loopback, plain and TLS,
// beside a bare recv()/SSL_read() loop that reads the same bytes from the same
// server. Reports bytes per second for each.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/plain_socket_handler.h"
#include "platform/tls_socket_handler.h"
#include "test_certificates.h"

namespace {

// 50u << 20 is 52,428,800 bytes. The same constant sizes the server's body, the count announced in
// kHeader and the amount the client asks for, so the three stay in step.
constexpr std::size_t kLiteralSize = 50u << 20;
const std::string kHeader = "* 1 FETCH (RFC822 {" + std::to_string(kLiteralSize) + "}\r\n";
const std::string kTrailer = ")\r\n";

// Serves the literal once per "GO" line, on every connection, until the process ends.
class BulkServer {
 public:
  explicit BulkServer(bool tls) : tls_(tls), body_(kLiteralSize, 'x') {
    // Bytes 0, 77, 154 and so on become bare line feeds, so the body is not one endless line; no
    // carriage return ever appears in it.
    for (std::size_t i = 0; i < body_.size(); i += 77) body_[i] = '\n';
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port asks the system for a free port; getsockname then reads back which one
    // was given, so Port() is valid once the constructor returns.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (tls_) {
      const auto& certs = qf::test::TestCertificates::Get();
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(ctx_, certs.server_cert.c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(ctx_, certs.server_key.c_str(), SSL_FILETYPE_PEM);
    }
    // The thread starts last because it and the connection threads read listen_fd_, ctx_ and body_
    // without a lock; those members must be complete by then and stay unchanged afterwards.
    std::thread([this] { AcceptLoop(); }).detach();
  }
  std::uint16_t Port() const { return port_; }

 private:
  void AcceptLoop() {
    for (;;) {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      // Each connection gets its own thread, so one that sits idle between requests does not hold
      // up the next accept.
      std::thread([this, fd] { Serve(fd); }).detach();
    }
  }
  void Serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
      ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) return;
    }
    auto recv_some = [&](char* b, int n) { return ssl ? SSL_read(ssl, b, n) : static_cast<int>(::recv(fd, b, n, 0)); };
    // Loops because a write may take only part of the data. TLS writes are capped at 1 MiB each,
    // since SSL_write takes an int length, so the body needs at least 50 calls. MSG_NOSIGNAL makes
    // a plain send to a closed connection return -1 instead of raising SIGPIPE.
    auto send_all = [&](const std::string& s) {
      for (std::size_t at = 0; at < s.size();) {
        const int n = ssl ? SSL_write(ssl, s.data() + at, static_cast<int>(std::min<std::size_t>(s.size() - at, 1 << 20)))
                          : static_cast<int>(::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL));
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
      }
      return true;
    };
    char line[16];
    // Only the length of a request counts, not its text. End of stream, an error or a read shorter
    // than four bytes ends the connection.
    while (recv_some(line, 4) == 4) {  // "GO\r\n"
      if (!send_all(kHeader) || !send_all(body_) || !send_all(kTrailer)) break;
    }
    if (ssl) SSL_free(ssl);
    ::close(fd);
  }

  bool tls_;
  std::string body_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  // Stays null on the plain server; Serve uses it only when tls_ is set.
  SSL_CTX* ctx_ = nullptr;
};

// The first call builds both servers, whichever one it asks for, so a run limited to the plain
// benchmarks still goes through the TLS set-up. Later calls return the same two objects.
BulkServer& Server(bool tls) {
  static BulkServer plain(false);
  static BulkServer secure(true);
  return tls ? secure : plain;
}

// The caller opens the handler beforehand, so connecting and the handshake stay outside the timed
// loop. The reads must follow the server's order: header line, counted literal, trailer line.
void ReadThroughTransport(benchmark::State& state, qf::platform::SocketHandler& handler) {
  for (auto _ : state) {
    handler.WriteLine("GO");
    handler.ReadLn();
    qf::platform::MemoryStream literal;
    // Reserving the full size avoids regrowth while reading, as the reserve in ReadBare does, so
    // both sides pay for one large buffer per iteration.
    literal.Reserve(kLiteralSize);
    handler.ReadStream(literal, kLiteralSize);
    // Takes the closing ")" line. Left unread, it would be what the next iteration's first ReadLn
    // returns, and every later read would be out of step.
    handler.ReadLn();
    benchmark::DoNotOptimize(literal.Data().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLiteralSize));
}

void BM_TransportPlain(benchmark::State& state) {
  qf::platform::PlainSocketHandler handler;
  handler.Open("127.0.0.1", Server(false).Port());
  ReadThroughTransport(state, handler);
}

void BM_TransportTls(benchmark::State& state) {
  // Declared before the handler, so it is in place for the handshake and is destroyed after the
  // handler.
  qf::test::TrustedCa trust(qf::test::TestCertificates::Get().ca_cert);
  qf::platform::TlsSocketHandler handler;
  handler.SetPassThrough(false);
  handler.Open("localhost", Server(true).Port());
  ReadThroughTransport(state, handler);
}

// The same bytes read by a bare loop into a string of the same final size.
template <typename Receive, typename Send>
void ReadBare(benchmark::State& state, Receive receive, Send send) {
  // Everything the server sends per request: 30 header bytes, 52,428,800 of literal and 3 of
  // trailer, 52,428,833 in all. The server then waits for the next request, so the loop below ends
  // exactly on this count.
  const std::size_t total = kHeader.size() + kLiteralSize + kTrailer.size();
  std::string buffer(65536, '\0');
  for (auto _ : state) {
    send("GO\r\n", 4);
    std::string literal;
    literal.reserve(total);
    while (literal.size() < total) {
      const int n = receive(buffer.data(), static_cast<int>(buffer.size()));
      if (n <= 0) {
        state.SkipWithError("connection lost");
        return;
      }
      literal.append(buffer.data(), static_cast<std::size_t>(n));
    }
    benchmark::DoNotOptimize(literal.data());
  }
  // Counts the literal without its 33 framing bytes, as ReadThroughTransport does, so the two
  // rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLiteralSize));
}

int ConnectBare(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

void BM_BareRecv(benchmark::State& state) {
  const int fd = ConnectBare(Server(false).Port());
  ReadBare(
      state, [&](char* b, int n) { return static_cast<int>(::recv(fd, b, n, 0)); },
      [&](const char* d, int n) { ::send(fd, d, n, 0); });
  ::close(fd);
}

void BM_BareSslRead(benchmark::State& state) {
  const int fd = ConnectBare(Server(true).Port());
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  // There is no return here: once an error is set, the benchmark loop in ReadBare runs no
  // iterations, and control still reaches the clean-up below.
  if (SSL_connect(ssl) != 1) state.SkipWithError("TLS handshake failed");
  ReadBare(
      state, [&](char* b, int n) { return SSL_read(ssl, b, n); },
      [&](const char* d, int n) { SSL_write(ssl, d, n); });
  // SSL_set_fd leaves the descriptor with the caller, so freeing the SSL object does not close it
  // and the socket needs its own close.
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
}

BENCHMARK(BM_TransportPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareRecv)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TransportTls)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSslRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
