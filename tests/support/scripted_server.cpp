/*
 * Runs a scripted peer on its own thread. The constructor binds a loopback port and loads the
 * certificate, the builder methods append steps, and Start launches the thread that accepts a
 * client and plays the steps in order. Steps must be complete before Start, because the thread
 * walks the list without a lock. Only the problems and the received lines are shared under the
 * mutex; the connection state belongs to the thread while it runs. A descriptor of -1 means no
 * open connection, and that is how the steps and the final drain know whether to go on.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "test_certificates.h"

namespace qf::test {
namespace {

// How long the server waits for the client before it gives up on the script.
constexpr int kClientTimeoutMs = 10000;

}  // namespace

ScriptedServer::ScriptedServer(bool tls) : tls_(tls) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back below.
  // Listening starts here, so a client may connect even before Start.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 1) != 0) {
    throw std::runtime_error("scripted server: cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  const TestCertificates& certs = TestCertificates::Get();
  context_ = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_file(context_, certs.server_cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, certs.server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("scripted server: cannot load the test certificate");
  }
}

ScriptedServer::~ScriptedServer() {
  // Destroying a joinable std::thread terminates the process, and the thread still uses the socket
  // and the TLS context, so it is joined before either is released.
  if (thread_.joinable()) Finish();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (context_ != nullptr) SSL_CTX_free(context_);
}

ScriptedServer& ScriptedServer::Send(std::string bytes) {
  steps_.push_back({Step::kSend, std::move(bytes)});
  return *this;
}

ScriptedServer& ScriptedServer::SendSplit(std::string bytes, std::size_t piece) {
  steps_.push_back({Step::kSendSplit, std::move(bytes), piece});
  return *this;
}

ScriptedServer& ScriptedServer::Expect(std::string line) {
  steps_.push_back({Step::kExpect, std::move(line)});
  return *this;
}

ScriptedServer& ScriptedServer::Pause(int milliseconds) {
  steps_.push_back({Step::kPause, {}, static_cast<std::size_t>(milliseconds)});
  return *this;
}

ScriptedServer& ScriptedServer::StartTls() {
  steps_.push_back({Step::kStartTls, {}});
  return *this;
}

ScriptedServer& ScriptedServer::Close() {
  steps_.push_back({Step::kClose, {}});
  return *this;
}

ScriptedServer& ScriptedServer::Reset() {
  steps_.push_back({Step::kReset, {}});
  return *this;
}

ScriptedServer& ScriptedServer::Accept() {
  steps_.push_back({Step::kAccept, {}});
  return *this;
}

void ScriptedServer::Start() { thread_ = std::thread([this] { Serve(); }); }

std::vector<std::string> ScriptedServer::Finish() {
  // Joining first means the list is final when it is copied. A second call skips the join and
  // returns the same problems.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return problems_;
}

std::vector<std::string> ScriptedServer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void ScriptedServer::Problem(std::string text) {
  std::lock_guard lock(mutex_);
  problems_.push_back(std::move(text));
}

bool ScriptedServer::AcceptClient() {
  pollfd p{listen_fd_, POLLIN, 0};
  // Bounds the wait, so a client that never connects ends the script with a problem instead of
  // hanging Finish.
  if (::poll(&p, 1, kClientTimeoutMs) <= 0) {
    Problem("no client connected");
    return false;
  }
  fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  // Gives receives the same limit, 10000 / 1000 = 10 seconds, so a silent client makes ReadLine
  // return false.
  timeval timeout{kClientTimeoutMs / 1000, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // With `tls_` set, every accepted connection starts with a handshake; otherwise it stays plain
  // until a StartTls step.
  return !tls_ || AcceptTls();
}

void ScriptedServer::Serve() {
  if (!AcceptClient()) return;
  for (const Step& step : steps_) {
    // After a close only the next connection goes on with the script.
    if (fd_ < 0 && step.kind != Step::kAccept) break;
    if (!PlayStep(step)) break;
  }
  // A script that ended in a close, a reset or a mismatch has nothing left to drain.
  if (fd_ < 0) return;
  // The script is over: anything more the client sends is unexpected.
  std::string line;
  while (ReadLine(line)) Problem("unexpected line after the script: " + line);
  CloseConnection(false);
}

bool ScriptedServer::PlayStep(const Step& step) {
  switch (step.kind) {
    case Step::kSend:
      return WriteAll(step.data.data(), step.data.size());
    case Step::kSendSplit:
      for (std::size_t at = 0; at < step.data.size(); at += step.number) {
        // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2.
        if (!WriteAll(step.data.data() + at, std::min(step.number, step.data.size() - at))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return true;
    case Step::kExpect: {
      std::string line;
      if (!ReadLine(line)) {
        Problem("expected '" + step.data + "' but the client sent nothing more");
        return false;
      }
      if (line != step.data) {
        Problem("expected '" + step.data + "' but got '" + line + "'");
        // Closing here also keeps the drain in Serve from reporting the client's later lines as
        // further problems.
        CloseConnection(false);
        return false;
      }
      return true;
    }
    case Step::kPause:
      std::this_thread::sleep_for(std::chrono::milliseconds(step.number));
      return true;
    case Step::kStartTls:
      return AcceptTls();
    case Step::kClose:
      CloseConnection(false);
      return true;
    case Step::kAccept:
      // Does nothing if an earlier step already closed the connection. The listening socket stays
      // open throughout, so a client that reconnects early waits in its backlog.
      CloseConnection(false);
      return AcceptClient();
    case Step::kReset:
      CloseConnection(true);
      return true;
  }
  return false;
}

bool ScriptedServer::ReadLine(std::string& line) {
  for (;;) {
    // One read may bring several lines or part of one, so the remainder stays in `input_` for the
    // next call. "A\r\nB" yields "A" and keeps "B" until its newline arrives.
    const std::size_t lf = input_.find('\n');
    if (lf != std::string::npos) {
      line = input_.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      input_.erase(0, lf + 1);
      std::lock_guard lock(mutex_);
      received_.push_back(line);
      return true;
    }
    char buffer[4096];
    const int n = ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer)
                       : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
    // Covers an orderly close, an error and the receive timeout alike; an unfinished line is not
    // recorded.
    if (n <= 0) return false;
    input_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool ScriptedServer::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    // Either call may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to
    // a closed peer into an error return instead of a SIGPIPE that would kill the test process.
    const int n = ssl_ != nullptr ? SSL_write(ssl_, data, static_cast<int>(size))
                       : static_cast<int>(::send(fd_, data, size, MSG_NOSIGNAL));
    if (n <= 0) {
      Problem("the client closed the connection while the server was sending");
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ScriptedServer::AcceptTls() {
  ssl_ = SSL_new(context_);
  SSL_set_fd(ssl_, fd_);
  if (SSL_accept(ssl_) == 1) return true;
  Problem("TLS handshake failed");  // expected by tests of refused certificates
  CloseConnection(false);
  return false;
}

void ScriptedServer::CloseConnection(bool reset) {
  if (fd_ < 0) return;
  if (ssl_ != nullptr) {
    // Sends the TLS close notification, so the client sees a proper end; a reset skips it to look
    // abrupt.
    if (!reset) SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (reset) {
    // Lingering with a zero timeout makes close() drop unsent data and send a RST instead of a
    // FIN.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  ::close(fd_);
  // Makes a repeated call a no-op and tells Serve that only an Accept step can continue.
  fd_ = -1;
}

}  // namespace qf::test
