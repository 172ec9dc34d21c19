#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket_errors.h"
#include "platform/stream.h"

namespace qf::platform {

// Longest line ReadLn accepts, counting a carriage return before the line feed.
inline constexpr std::size_t kMaxLineLength = 16384;
// Largest portion that a counted read hands on (and reports as progress) at once.
inline constexpr std::size_t kMaxReadPortion = 32768;

// A buffered TCP connection: the transport of the IMAP client. Reads are served
// from an input buffer that is refilled in large blocks; the socket itself is
// non-blocking and every wait goes through poll(), so a check for new data never
// blocks longer than asked. Subclasses may wrap the byte stream (TLS).
class SocketHandler {
 public:
  // Called with the size of every portion of bytes that a counted read takes
  // from the input buffer.
  using WorkHandler = std::function<void(std::size_t count)>;

  SocketHandler();
  virtual ~SocketHandler();
  SocketHandler(const SocketHandler&) = delete;
  SocketHandler& operator=(const SocketHandler&) = delete;

  // Connects to host:port (closing any earlier connection first) and runs the
  // subclass's start-up (the TLS handshake). On failure the handler is closed
  // and the error thrown.
  void Open(const std::string& host, std::uint16_t port);
  // Writes the text followed by CR LF.
  void WriteLine(std::string_view text);
  // Reads bytes up to a line feed and returns them without it (and without a
  // carriage return just before it). Throws MaxLineLengthExceededError when more
  // than kMaxLineLength bytes come before the line feed.
  std::string ReadLn();
  // True when new data arrives from the network within `timeout_ms`; bytes that
  // are already buffered do not count.
  bool CheckForDataOnSource(int timeout_ms);
  // Reads exactly `count` bytes, buffered bytes first.
  std::string ReadString(std::size_t count);
  // Reads exactly `count` bytes into `stream` in portions of at most kMaxReadPortion.
  void ReadStream(Stream& stream, std::size_t count);
  // True while the connection is open and the peer has not closed it, or while
  // received bytes wait unread. Takes in bytes that are already waiting.
  bool Connected();
  // True while a socket is open, whatever the peer did.
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the connection; does nothing when none is open. Never throws.
  void Close();

  void SetWorkHandler(WorkHandler handler) { work_handler_ = std::move(handler); }
  // Whether this handler can encrypt (the client checks this for its TLS modes).
  virtual bool IsTlsHandler() const { return false; }

 protected:
  enum class IoStatus { kDone, kWantRead, kWantWrite, kEndOfStream };
  struct IoResult {
    IoStatus status;
    std::size_t count;
  };

  // Runs after the TCP connection stands; `host` is what the user typed.
  virtual void StartSession(const std::string& host);
  // One non-blocking read or write on the connection; errors throw.
  virtual IoResult ReceiveSome(char* buffer, std::size_t capacity);
  virtual IoResult SendSome(const char* data, std::size_t count);
  // Releases the subclass's per-connection state before the socket closes.
  virtual void EndSession();

  int Fd() const { return fd_; }
  // Waits until the socket is readable (or writable); false when the time ran
  // out. A negative timeout waits without limit.
  bool WaitFor(IoStatus want, int timeout_ms);

 private:
  enum class FillResult { kData, kTimeout, kEndOfStream };

  void ConnectSocket(const std::string& host, std::uint16_t port);
  FillResult Fill(int timeout_ms);
  void FillOrThrow();
  std::size_t Available() const { return tail_ - head_; }
  const char* BufferStart() const { return buffer_.data() + head_; }
  void Consume(std::size_t count);
  void ReportWork(std::size_t count);
  void CheckOpen() const;

  int fd_ = -1;
  bool peer_closed_ = false;
  std::vector<char> buffer_;
  std::size_t head_ = 0;  // first unread byte
  std::size_t tail_ = 0;  // one past the last received byte
  WorkHandler work_handler_;
};

}  // namespace qf::platform
