#pragma once

#include "platform/stream.h"

namespace qf::message_file {

// Writes through to a target stream, putting one more "." in front of every
// line that begins with "." (the dot rule of message files); lines end at CR
// LF. Without `stuffing` the bytes pass unchanged. Write only.
class DotStuffingStream final : public platform::Stream {
 public:
  DotStuffingStream(platform::Stream& target, bool stuffing) : target_(target), stuffing_(stuffing) {}

  std::size_t Read(char* buffer, std::size_t count) override;
  void Write(const char* data, std::size_t count) override;
  using Stream::Write;
  std::uint64_t Position() const override { return written_; }
  std::uint64_t Size() const override { return written_; }
  void Seek(std::uint64_t position) override;

 private:
  platform::Stream& target_;
  bool stuffing_;
  bool at_line_start_ = true;
  bool last_was_cr_ = false;
  std::uint64_t written_ = 0;
};

}  // namespace qf::message_file
