#include "platform/socket_handler.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qf::platform {
namespace {

// Bytes asked of the socket in one receive call.
constexpr std::size_t kReceiveBlock = 65536;
// How long one address may take to accept the connection.
constexpr int kConnectTimeoutMs = 30000;

std::string ErrnoText(int code) { return std::strerror(code); }

// Connects a non-blocking socket, waiting at most kConnectTimeoutMs; returns 0
// or the error number.
int ConnectWithTimeout(int fd, const sockaddr* address, socklen_t length) {
  if (::connect(fd, address, length) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, kConnectTimeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return ETIMEDOUT;
  if (rc < 0) return errno;
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  return error;
}

}  // namespace

SocketError::SocketError(int code, const std::string& message) : Error(message), code_(code) {}
bool SocketError::IsConnectionReset() const { return code_ == ECONNRESET; }
ConnectionClosedGracefullyError::ConnectionClosedGracefullyError()
    : Error("Connection Closed Gracefully.") {}
NotConnectedError::NotConnectedError() : Error("Not Connected") {}
MaxLineLengthExceededError::MaxLineLengthExceededError() : Error("Max line length exceeded.") {}
CouldNotLoadSSLLibraryError::CouldNotLoadSSLLibraryError() : Error("Could not load SSL library.") {}

SocketHandler::SocketHandler() : buffer_(2 * kReceiveBlock) {}

SocketHandler::~SocketHandler() {
  if (fd_ >= 0) ::close(fd_);
}

void SocketHandler::Open(const std::string& host, std::uint16_t port) {
  Close();
  try {
    ConnectSocket(host, port);
    StartSession(host);
  } catch (...) {
    Close();
    throw;
  }
}

void SocketHandler::ConnectSocket(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    throw SocketError(rc, "Could not resolve host '" + host + "': " + ::gai_strerror(rc));
  }
  int last_error = 0;
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    last_error = ConnectWithTimeout(fd, ai->ai_addr, ai->ai_addrlen);
    if (last_error == 0) {
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) {
    throw SocketError(last_error, "Could not connect to " + host + ":" + service + ": " +
                                      ErrnoText(last_error));
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  peer_closed_ = false;
  head_ = tail_ = 0;
}

void SocketHandler::StartSession(const std::string&) {}
void SocketHandler::EndSession() {}

void SocketHandler::Close() {
  if (fd_ < 0) return;
  EndSession();
  ::close(fd_);
  fd_ = -1;
  peer_closed_ = false;
  head_ = tail_ = 0;
}

void SocketHandler::CheckOpen() const {
  if (fd_ < 0) throw NotConnectedError();
}

SocketHandler::IoResult SocketHandler::ReceiveSome(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
    if (n == 0) return {IoStatus::kEndOfStream, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::kWantRead, 0};
    throw SocketError(errno, "Receiving from the server failed: " + ErrnoText(errno));
  }
}

SocketHandler::IoResult SocketHandler::SendSome(const char* data, std::size_t count) {
  for (;;) {
    const ssize_t n = ::send(fd_, data, count, MSG_NOSIGNAL);
    if (n >= 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::kWantWrite, 0};
    throw SocketError(errno, "Sending to the server failed: " + ErrnoText(errno));
  }
}

bool SocketHandler::WaitFor(IoStatus want, int timeout_ms) {
  pollfd p{fd_, static_cast<short>(want == IoStatus::kWantWrite ? POLLOUT : POLLIN), 0};
  for (;;) {
    const int rc = ::poll(&p, 1, timeout_ms);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw SocketError(errno, "Waiting for the server failed: " + ErrnoText(errno));
  }
}

SocketHandler::FillResult SocketHandler::Fill(int timeout_ms) {
  CheckOpen();
  if (peer_closed_) return FillResult::kEndOfStream;
  if (head_ == tail_) head_ = tail_ = 0;
  if (buffer_.size() - tail_ < kReceiveBlock) {
    std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
    if (buffer_.size() - tail_ < kReceiveBlock) buffer_.resize(tail_ + kReceiveBlock);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    const IoResult r = ReceiveSome(buffer_.data() + tail_, buffer_.size() - tail_);
    if (r.status == IoStatus::kDone) {
      tail_ += r.count;
      return FillResult::kData;
    }
    if (r.status == IoStatus::kEndOfStream) {
      peer_closed_ = true;
      return FillResult::kEndOfStream;
    }
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    if (!WaitFor(r.status, wait_ms) && timeout_ms >= 0) return FillResult::kTimeout;
  }
}

void SocketHandler::FillOrThrow() {
  if (Fill(-1) == FillResult::kEndOfStream) throw ConnectionClosedGracefullyError();
}

void SocketHandler::Consume(std::size_t count) { head_ += count; }

void SocketHandler::ReportWork(std::size_t count) {
  if (work_handler_) work_handler_(count);
}

void SocketHandler::WriteLine(std::string_view text) {
  CheckOpen();
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  std::size_t sent = 0;
  while (sent < line.size()) {
    const IoResult r = SendSome(line.data() + sent, line.size() - sent);
    if (r.status == IoStatus::kDone) {
      sent += r.count;
    } else if (r.status == IoStatus::kEndOfStream) {
      throw ConnectionClosedGracefullyError();
    } else {
      WaitFor(r.status, -1);
    }
  }
}

std::string SocketHandler::ReadLn() {
  std::size_t scanned = 0;
  for (;;) {
    const char* start = BufferStart();
    const std::size_t available = Available();
    const auto* lf = static_cast<const char*>(std::memchr(start + scanned, '\n', available - scanned));
    if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(lf - start);
      if (length > kMaxLineLength) throw MaxLineLengthExceededError();
      std::string line(start, length > 0 && start[length - 1] == '\r' ? length - 1 : length);
      Consume(length + 1);
      return line;
    }
    if (available > kMaxLineLength) throw MaxLineLengthExceededError();
    scanned = available;
    FillOrThrow();
  }
}

bool SocketHandler::CheckForDataOnSource(int timeout_ms) {
  return Fill(std::max(timeout_ms, 0)) == FillResult::kData;
}

std::string SocketHandler::ReadString(std::size_t count) {
  std::string result;
  result.reserve(count);
  while (result.size() < count) {
    if (Available() == 0) FillOrThrow();
    const std::size_t take = std::min({Available(), count - result.size(), kMaxReadPortion});
    result.append(BufferStart(), take);
    Consume(take);
    ReportWork(take);
  }
  return result;
}

void SocketHandler::ReadStream(Stream& stream, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (Available() == 0) FillOrThrow();
    const std::size_t take = std::min({Available(), count - done, kMaxReadPortion});
    stream.Write(BufferStart(), take);
    Consume(take);
    done += take;
    ReportWork(take);
  }
}

bool SocketHandler::Connected() {
  if (fd_ < 0) return false;
  if (!peer_closed_) {
    try {
      Fill(0);
    } catch (const SocketError&) {
      peer_closed_ = true;
    }
  }
  return Available() > 0 || !peer_closed_;
}

}  // namespace qf::platform
