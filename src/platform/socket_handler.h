#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"
#include "platform/socket_errors.h"
#include "platform/stream.h"
#include "platform/transport_limits.h"

namespace qf::platform {

// Longest line ReadLn accepts, counting a carriage return before the line feed.
inline constexpr std::size_t kMaxLineLength = 16384;
// Largest portion that a counted read hands on (and reports as progress) at once.
inline constexpr std::size_t kMaxReadPortion = 32768;

// The transport of the IMAP client: an input buffer and the line rules over a
// byte source (a socket, TLS on one, or memory). Reads are served from the
// buffer, which is refilled in large blocks; every wait has a deadline from
// TransportLimits: the first byte after connecting must come within the
// greeting limit, and afterwards no wait for the peer lasts longer than the
// silence limit. Subclasses say how a connection is opened.
class SocketHandler {
 public:
  // Called with the size of every portion of bytes that a counted read takes
  // from the input buffer.
  using WorkHandler = std::function<void(std::size_t count)>;

  SocketHandler();
  virtual ~SocketHandler();
  SocketHandler(const SocketHandler&) = delete;
  SocketHandler& operator=(const SocketHandler&) = delete;

  // Connects to host:port (closing any earlier connection first). On failure
  // the handler is closed and the error thrown.
  void Open(const std::string& host, std::uint16_t port);
  // Takes `source` as an open connection (closing any earlier one first).
  void Attach(std::unique_ptr<ByteSource> source);
  // Writes the text followed by CR LF.
  void WriteLine(std::string_view text);
  // Writes the bytes as they are (a literal's).
  void Write(std::string_view bytes) { Send(bytes); }
  // Reads bytes up to a line feed and returns them without it (and without a
  // carriage return just before it). Throws MaxLineLengthExceededError when more
  // than kMaxLineLength bytes come before the line feed.
  std::string ReadLn();
  // True when new data arrives from the network within `timeout_ms`; bytes that
  // are already buffered do not count.
  bool CheckForDataOnSource(int timeout_ms);
  // True when received bytes wait unread in the input buffer.
  bool HasBufferedData() const { return Available() > 0; }
  // Reads exactly `count` bytes, buffered bytes first. At most 256 MiB are
  // reserved up front; beyond that memory grows only as the bytes arrive.
  std::string ReadString(std::size_t count);
  // The same, appending to `out` (whose memory a caller may reuse between reads).
  void ReadAppend(std::string& out, std::size_t count);
  // Reads exactly `count` bytes and hands them to `take` in portions of at most
  // kMaxReadPortion, each valid only during the call.
  void ReadPieces(std::uint64_t count, const std::function<void(std::string_view)>& take);
  // True while the connection is open and the peer has not closed it, or while
  // received bytes wait unread. Takes in bytes that are already waiting. Never throws.
  bool Connected() noexcept;
  // True while a connection is open, whatever the peer did.
  bool IsOpen() const { return source_ != nullptr; }
  // Closes the connection; does nothing when none is open. Never throws.
  void Close() noexcept;

  void SetWorkHandler(WorkHandler handler) { work_handler_ = std::move(handler); }
  const TransportLimits& Limits() const { return limits_; }
  void SetLimits(const TransportLimits& limits) { limits_ = limits; }
  // Whether this handler can encrypt (the client checks this for its TLS modes).
  virtual bool IsTlsHandler() const { return false; }

 protected:
  // Opens the connection for Open().
  virtual std::unique_ptr<ByteSource> Connect(const std::string& host, std::uint16_t port);
  // What to tell the user when no byte at all came after connecting.
  virtual std::string NoGreetingText() const;
  // Hands the open connection's source to `upgrade` and goes on with the
  // source it returns (a TLS session over it, say); the deadlines stay. When
  // `upgrade` throws, the handler is closed and the error passed on.
  void UpgradeSource(const std::function<std::unique_ptr<ByteSource>(std::unique_ptr<ByteSource>)>& upgrade);

 private:
  enum class FillResult { kData, kTimeout, kEndOfStream };

  ByteSource& Source() const;
  FillResult Fill(const Deadline& deadline);
  void FillOrThrow();
  [[noreturn]] void ThrowSilence() const;
  // Counts what arrived against the stall window; throws TimeoutError when a
  // whole window brought too little.
  void CheckStall(std::size_t count);
  void StartStallWindow();
  void Send(std::string_view bytes);
  std::size_t Available() const { return tail_ - head_; }
  const char* BufferStart() const { return buffer_.data() + head_; }
  void Consume(std::size_t count) { head_ += count; }
  void ReportWork(std::size_t count);

  std::unique_ptr<ByteSource> source_;
  TransportLimits limits_;
  Deadline first_byte_deadline_ = Deadline::Never();
  bool received_any_ = false;
  bool peer_closed_ = false;
  std::chrono::steady_clock::time_point window_start_{};
  std::int64_t window_bytes_ = 0;
  std::vector<char> buffer_;
  std::size_t head_ = 0;  // first unread byte
  std::size_t tail_ = 0;  // one past the last received byte
  WorkHandler work_handler_;
};

}  // namespace qf::platform
