#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "platform/byte_source.h"

namespace qf::platform {

// A peer in memory: hands out the bytes it was given, in pieces of at most
// `piece` bytes, and keeps everything written to it. What follows the last byte
// is chosen: a graceful close, a reset, or silence (the wait times out at once).
// Unit tests and fuzzers drive the transport and the IMAP exchange with it.
class MemoryByteSource final : public ByteSource {
 public:
  enum class AtEnd { kClose, kReset, kSilence };

  explicit MemoryByteSource(std::string input = {}, std::size_t piece = std::numeric_limits<std::size_t>::max(),
                            AtEnd at_end = AtEnd::kClose);

  // Adds bytes after those not yet received.
  void Feed(std::string_view bytes) { input_.append(bytes); }
  // Bytes that arrive once the transport has written one more line: queued
  // answers play a peer that replies to each command.
  void QueueAnswer(std::string bytes) { answers_.push_back(std::move(bytes)); }
  void SetAtEnd(AtEnd at_end) { at_end_ = at_end; }
  // Everything the transport sent.
  const std::string& Written() const { return written_; }

  IoResult ReceiveSome(char* buffer, std::size_t capacity) override;
  IoResult SendSome(const char* data, std::size_t count) override;
  bool WaitFor(IoStatus want, const Deadline& deadline) override;

 private:
  std::string input_;
  std::size_t read_ = 0;
  std::size_t piece_;
  AtEnd at_end_;
  std::string written_;
  std::deque<std::string> answers_;
};

}  // namespace qf::platform
