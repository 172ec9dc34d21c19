/*
 * Wraps a non-blocking TCP socket as a byte source. A receive or send that cannot go on yet
 * returns kWantRead or kWantWrite, and the caller hands that status to WaitFor before it tries
 * again. Connecting and waiting share one poll loop, which also watches for a stop request. A
 * failed receive, send or wait becomes a SocketError holding errno, while the end of the stream
 * and an expired wait are ordinary results.
 */
#include "platform/socket_byte_source.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_errors.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"

namespace qf::platform {
namespace {

std::string ErrnoText(int code) { return std::strerror(code); }

[[noreturn]] void ThrowStopped() { throw SocketError(EINTR, kStoppedText); }

// Waits for `events` on `fd` until the deadline; returns poll's result for
// `fd`. A signal that asks the program to stop ends the wait with an error,
// also when it comes between the check and the wait: the stop request's wake
// descriptor is polled beside `fd`. Under WaitSlices the wait is cut into
// slices, and the step between them may end it the same way.
int PollUntil(int fd, short events, const Deadline& deadline) {
  pollfd p[2] = {{fd, events, 0}, {StopWakeFd(), POLLIN, 0}};
  // Without a wake descriptor (-1) only `fd` is polled, and a stop is noticed through the flag and
  // EINTR alone.
  const nfds_t count = p[1].fd >= 0 ? 2 : 1;
  for (;;) {
    if (StopRequested()) ThrowStopped();
    const int remaining = deadline.RemainingMs();
    const int slice = WaitSliceMs(remaining);
    const int rc = ::poll(p, count, slice);
    // Back to the top, where the flag tells a stop from an unrelated signal; the remaining time is
    // asked afresh, so an interruption does not restart the full wait.
    if (rc < 0 && errno == EINTR) continue;
    if (rc > 0 && count == 2 && p[1].revents != 0) ThrowStopped();
    // Zero is a real timeout only when the slice was all that remained. If 250 ms remain and the
    // slice is 100, an empty poll goes round again instead of reporting a timeout.
    if (rc == 0 && slice != remaining) {
      if (StopBetweenSlices()) ThrowStopped();
      continue;
    }
    return rc;
  }
}

// Connects a non-blocking socket within `connect_ms`; returns 0 or the error number.
int ConnectWithTimeout(int fd, const sockaddr* address, socklen_t length, int connect_ms) {
  if (::connect(fd, address, length) == 0) return 0;
  // A non-blocking connect normally answers EINPROGRESS; the outcome is known once the socket
  // turns writable.
  if (errno != EINPROGRESS) return errno;
  const int rc = PollUntil(fd, POLLOUT, Deadline::After(connect_ms));
  if (rc == 0) return ETIMEDOUT;
  if (rc < 0) return errno;
  // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for connected, otherwise
  // the reason, such as ECONNREFUSED.
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  return error;
}

}  // namespace

SocketError::SocketError(int code, const std::string& message) : TransportError(message), code_(code) {}
bool SocketError::IsConnectionReset() const { return code_ == ECONNRESET; }

std::unique_ptr<SocketByteSource> SocketByteSource::Connect(const std::string& host, std::uint16_t port,
                                                            int connect_ms) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    throw SocketError(rc, "Could not resolve host '" + host + "': " + ::gai_strerror(rc));
  }
  int connected = -1;
  int last_error = 0;
  // Each address gets the whole `connect_ms`, so three silent addresses at 5000 ms take about 15
  // seconds. The error reported at the end is that of the last address tried.
  for (addrinfo* ai = found; ai != nullptr && connected < 0; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    last_error = ConnectWithTimeout(fd, ai->ai_addr, ai->ai_addrlen, connect_ms);
    if (last_error == 0) {
      connected = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (connected < 0) {
    throw SocketError(last_error, "Could not connect to " + host + ":" + service + ": " + ErrnoText(last_error));
  }
  // Lets a short command leave at once instead of waiting until earlier data is acknowledged.
  const int one = 1;
  ::setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return std::unique_ptr<SocketByteSource>(new SocketByteSource(connected));
}

SocketByteSource::~SocketByteSource() { ::close(fd_); }

IoResult SocketByteSource::ReceiveSome(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n > 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
    // A `capacity` of 0 would also give 0 here and look like the peer's close, so callers must
    // offer room for at least one byte.
    if (n == 0) return {IoStatus::kEndOfStream, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::kWantRead, 0};
    throw SocketError(errno, "Receiving from the server failed: " + ErrnoText(errno));
  }
}

IoResult SocketByteSource::SendSome(const char* data, std::size_t count) {
  for (;;) {
    // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default; this way it is an EPIPE error. A short count is normal, and the
    // caller sends the rest.
    const ssize_t n = ::send(fd_, data, count, MSG_NOSIGNAL);
    if (n >= 0) return {IoStatus::kDone, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::kWantWrite, 0};
    throw SocketError(errno, "Sending to the server failed: " + ErrnoText(errno));
  }
}

bool SocketByteSource::WaitFor(IoStatus want, const Deadline& deadline) {
  // poll also reports errors and hang-ups as ready, so true means "try the call again", and that
  // call then brings out the error.
  const int rc = PollUntil(fd_, want == IoStatus::kWantWrite ? POLLOUT : POLLIN, deadline);
  if (rc < 0) throw SocketError(errno, "Waiting for the server failed: " + ErrnoText(errno));
  return rc > 0;
}

bool SocketByteSource::HasWaitingInput() const {
  char byte = 0;
  // A closed peer (0) and a failed call (-1) both answer false.
  return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace qf::platform
