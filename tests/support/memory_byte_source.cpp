/*
 * Plays the far end of a connection from a string. Receives advance an offset through the input,
 * sends are logged, and each newline sent can move one queued answer to the end of that input.
 * Once the offset reaches the end, the chosen end state decides what receives and waits report,
 * and bytes fed later resume the stream.
 */
#include "memory_byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/socket_errors.h"

namespace qf::platform {

MemoryByteSource::MemoryByteSource(std::string input, std::size_t piece, AtEnd at_end)
    : input_(std::move(input)), piece_(std::max<std::size_t>(piece, 1)), at_end_(at_end) {}

IoResult MemoryByteSource::ReceiveSome(char* buffer, std::size_t capacity) {
  if (read_ == input_.size()) {
    switch (at_end_) {
      case AtEnd::kClose:
        return {IoStatus::kEndOfStream, 0};
      case AtEnd::kReset:
        throw SocketError(ECONNRESET, "Receiving from the server failed: " + std::string(std::strerror(ECONNRESET)));
      case AtEnd::kSilence:
        return {IoStatus::kWantRead, 0};
    }
  }
  // With 10 bytes left, a piece of 4 and a large capacity, successive calls return 4, 4 and 2.
  const std::size_t n = std::min({capacity, piece_, input_.size() - read_});
  std::memcpy(buffer, input_.data() + read_, n);
  read_ += n;
  return {IoStatus::kDone, n};
}

IoResult MemoryByteSource::SendSome(const char* data, std::size_t count) {
  if (read_ == input_.size() && at_end_ == AtEnd::kReset) {
    throw SocketError(ECONNRESET, "Sending to the server failed: " + std::string(std::strerror(ECONNRESET)));
  }
  written_.append(data, count);
  // Counts newlines, not calls: one send holding two lines releases two answers, in queue order.
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] == '\n' && !answers_.empty()) {
      Feed(answers_.front());
      answers_.pop_front();
    }
  }
  return {IoStatus::kDone, count};
}

bool MemoryByteSource::WaitFor(IoStatus want, const Deadline&) {
  return want == IoStatus::kWantWrite || read_ < input_.size() || at_end_ != AtEnd::kSilence;
}

}  // namespace qf::platform
