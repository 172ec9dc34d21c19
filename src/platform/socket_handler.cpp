/*
 * Serves lines and counted reads from one buffer, whose unread bytes lie between head_ and tail_.
 * When they run short, FillOrThrow picks the deadline, Fill receives one block, and CheckStall
 * judges the pace; end of stream, silence and stalls become exceptions on that path.
 * CheckForDataOnSource and Connected call Fill directly and interpret its result themselves.
 * Sending is not buffered: Send loops until the source has taken everything.
 */
#include "platform/socket_handler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/scope_guard.h"
#include "platform/secret.h"
#include "platform/socket_byte_source.h"
#include "platform/socket_errors.h"
#include "platform/stop_request.h"

namespace qf::platform {
namespace {

// Bytes asked of the source in one receive call.
constexpr std::size_t kReceiveBlock = 65536;
// Most memory a counted read reserves on the strength of an announced size
// alone; beyond it the buffer grows only as bytes arrive.
constexpr std::size_t kMaxUpfrontReserve = 256u << 20;

}  // namespace

ConnectionClosedGracefullyError::ConnectionClosedGracefullyError()
    : TransportError("Connection closed by the server.") {}
NotConnectedError::NotConnectedError() : TransportError("Not Connected") {}
MaxLineLengthExceededError::MaxLineLengthExceededError() : TransportError("Max line length exceeded.") {}
CouldNotLoadSSLLibraryError::CouldNotLoadSSLLibraryError() : TransportError("Could not load SSL library.") {}

// Two blocks, so that a full receive still fits behind as many as 65536 unread bytes without
// growing the buffer.
SocketHandler::SocketHandler() : buffer_(2 * kReceiveBlock) {}

SocketHandler::~SocketHandler() = default;

void SocketHandler::Open(const std::string& host, std::uint16_t port) {
  Close();
  Attach(Connect(host, port));  // Connect throws before anything is attached
}

void SocketHandler::Attach(std::unique_ptr<ByteSource> source) {
  Close();
  source_ = std::move(source);
  // Fixed once here and not per read, so all reads before the first byte share one greeting limit.
  // A later SetLimits does not move it.
  first_byte_deadline_ = Deadline::After(limits_.greeting_ms);
  received_any_ = false;
  peer_closed_ = false;
  head_ = tail_ = 0;
  StartStallWindow();
}

void SocketHandler::StartStallWindow() {
  window_start_ = std::chrono::steady_clock::now();
  window_bytes_ = 0;
}

void SocketHandler::CheckStall(std::size_t count) {
  window_bytes_ += static_cast<std::int64_t>(count);
  const auto now = std::chrono::steady_clock::now();
  // Judged only when bytes arrive, after the window has run its length; complete silence is left
  // to Fill's deadline. With a window of 60000 ms and a minimum of 1000 bytes, 500 bytes counted
  // at 61 seconds throw, while 2000 start a new window.
  if (now - window_start_ < std::chrono::milliseconds(limits_.stall_window_ms)) return;
  if (window_bytes_ < limits_.stall_min_bytes) {
    throw TimeoutError("The server sent only " + std::to_string(window_bytes_) + " bytes in " +
                       DescribeDuration(limits_.stall_window_ms) + "; the connection was given up as stalled.");
  }
  StartStallWindow();
}

void SocketHandler::UpgradeSource(
    const std::function<std::unique_ptr<ByteSource>(std::unique_ptr<ByteSource>)>& upgrade) {
  if (!source_) throw NotConnectedError();
  try {
    // Ownership passes to `upgrade`, so source_ is empty while it runs; after a throw there is no
    // source to go back to, and Close resets the remaining state.
    source_ = upgrade(std::move(source_));
  } catch (...) {
    Close();
    throw;
  }
}

std::unique_ptr<ByteSource> SocketHandler::Connect(const std::string& host, std::uint16_t port) {
  return SocketByteSource::Connect(host, port, limits_.connect_ms);
}

std::string SocketHandler::NoGreetingText() const {
  return "No greeting from the server within " + DescribeDuration(limits_.greeting_ms) +
         ". Is this port a TLS port? Try ticking TLS.";
}

void SocketHandler::Close() noexcept {
  source_.reset();
  peer_closed_ = false;
  head_ = tail_ = 0;
}

ByteSource& SocketHandler::Source() const {
  if (!source_) throw NotConnectedError();
  return *source_;
}

SocketHandler::FillResult SocketHandler::Fill(const Deadline& deadline) {
  ByteSource& source = Source();
  if (peer_closed_) return FillResult::kEndOfStream;
  // Checked on every fill, not only when the link is idle: a server that
  // keeps sending must not hold a stop back.
  if (StopRequested()) throw SocketError(EINTR, kStoppedText);
  if (head_ == tail_) head_ = tail_ = 0;
  // Unread bytes move to the front before the buffer is allowed to grow. With 131072 bytes, head_
  // 60000 and tail_ 70000, only 61072 are free, so 10000 bytes move and 121072 become free.
  // Pointers from BufferStart() do not survive this.
  if (buffer_.size() - tail_ < kReceiveBlock) {
    std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
    if (buffer_.size() - tail_ < kReceiveBlock) buffer_.resize(tail_ + kReceiveBlock);
  }
  for (;;) {
    const IoResult r = source.ReceiveSome(buffer_.data() + tail_, buffer_.size() - tail_);
    if (r.status == IoStatus::kDone) {
      tail_ += r.count;
      received_any_ = true;
      return FillResult::kData;
    }
    if (r.status == IoStatus::kEndOfStream) {
      // Remembered so that later fills report the end without asking the source again; bytes
      // already buffered stay readable.
      peer_closed_ = true;
      return FillResult::kEndOfStream;
    }
    // The source names the direction, since a TLS session may have to write before it can read.
    // The deadline covers all rounds of this loop together.
    if (!source.WaitFor(r.status, deadline)) return FillResult::kTimeout;
  }
}

void SocketHandler::FillOrThrow() {
  const Deadline deadline = received_any_ ? Deadline::After(limits_.silence_ms) : first_byte_deadline_;
  // Fill may shift head_ and tail_, but their difference grows by exactly what was received, so
  // the count is taken from that.
  const std::size_t before = tail_ - head_;
  switch (Fill(deadline)) {
    case FillResult::kData:
      CheckStall(tail_ - head_ - before);
      return;
    case FillResult::kEndOfStream:
      throw ConnectionClosedGracefullyError();
    case FillResult::kTimeout:
      ThrowSilence();
  }
}

void SocketHandler::ThrowSilence() const {
  if (!received_any_) throw TimeoutError(NoGreetingText());
  throw TimeoutError("The server sent nothing for " + DescribeDuration(limits_.silence_ms) +
                     "; the connection was given up.");
}

void SocketHandler::ReportWork(std::size_t count) {
  if (work_handler_) work_handler_(count);
}

void SocketHandler::Send(std::string_view bytes) {
  ByteSource& source = Source();
  StartStallWindow();  // a command: its reply has a window of its own
  std::size_t sent = 0;
  // A source may take only part of the bytes, so the loop goes on from `sent`. Each wait has a
  // fresh silence limit: a slow peer that keeps taking bytes is not given up.
  while (sent < bytes.size()) {
    const IoResult r = source.SendSome(bytes.data() + sent, bytes.size() - sent);
    if (r.status == IoStatus::kDone) {
      sent += r.count;
    } else if (r.status == IoStatus::kEndOfStream) {
      throw ConnectionClosedGracefullyError();
    } else if (!source.WaitFor(r.status, Deadline::After(limits_.silence_ms))) {
      throw TimeoutError("The server took nothing for " + DescribeDuration(limits_.silence_ms) +
                         "; the connection was given up.");
    }
  }
}

void SocketHandler::WriteLine(std::string_view text) {
  Secret line;  // it may hold a password or a token
  line.Append(text).Append("\r\n");
  Send(line.View());
}

std::string SocketHandler::ReadLn() {
  // Bytes already searched, so a long line is not scanned again after each fill. It is an offset,
  // and `start` is fetched anew each round, because a fill may move the buffer.
  std::size_t scanned = 0;
  for (;;) {
    const char* start = BufferStart();
    const std::size_t available = Available();
    const auto* lf = static_cast<const char*>(std::memchr(start + scanned, '\n', available - scanned));
    if (lf != nullptr) {
      const auto length = static_cast<std::size_t>(lf - start);
      if (length > kMaxLineLength) throw MaxLineLengthExceededError();
      // For "ab\r\n" `length` is 3, the result is "ab" and 4 bytes are consumed. The test for 0
      // keeps an empty line from looking at the byte before `start`.
      std::string line(start, length > 0 && start[length - 1] == '\r' ? length - 1 : length);
      Consume(length + 1);
      return line;
    }
    // Exactly kMaxLineLength bytes may still be followed by their line feed, so only more than
    // that fails; this also bounds how far an endless line grows the buffer.
    if (available > kMaxLineLength) throw MaxLineLengthExceededError();
    scanned = available;
    FillOrThrow();
  }
}

bool SocketHandler::CheckForDataOnSource(int timeout_ms) {
  // A negative timeout counts as 0. Timeout and end of stream both give false, while a stop or a
  // failed receive still throws.
  return Fill(Deadline::After(std::max(timeout_ms, 0))) == FillResult::kData;
}

std::string SocketHandler::ReadString(std::size_t count) {
  std::string result;
  ReadAppend(result, count);
  return result;
}

void SocketHandler::ReadAppend(std::string& out, std::size_t count) {
  // When the read fails midway, the pieces received until then remain in `out`.
  out.reserve(out.size() + std::min(count, kMaxUpfrontReserve));
  ReadPieces(count, [&out](std::string_view piece) { out.append(piece); });
}

void SocketHandler::ReadPieces(std::uint64_t count, const std::function<void(std::string_view)>& take) {
  std::uint64_t done = 0;
  while (done < count) {
    if (Available() == 0) FillOrThrow();
    // With 100000 bytes wanted and 65536 buffered, two portions of 32768 go out before the next
    // fill.
    const auto take_count = static_cast<std::size_t>(std::min<std::uint64_t>({Available(), count - done, kMaxReadPortion}));
    take(std::string_view(BufferStart(), take_count));
    // Consumed only after `take` returns, so a portion whose `take` throws stays unread.
    Consume(take_count);
    done += take_count;
    ReportWork(take_count);
  }
}

bool SocketHandler::Connected() noexcept {
  if (!source_) return false;
  if (!peer_closed_) {
    try {
      // A peer's close shows only when receiving, hence this try without waiting. A timeout is no
      // bad sign: the peer is merely quiet.
      Fill(Deadline::After(0));
    } catch (...) {
      peer_closed_ = true;  // a failed source is as good as closed
    }
  }
  return Available() > 0 || !peer_closed_;
}

}  // namespace qf::platform
