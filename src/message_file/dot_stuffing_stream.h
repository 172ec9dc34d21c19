#pragma once

#include "platform/stream.h"

namespace qf::message_file {

// Writes through to a target stream, putting one more "." in front of every
// line that begins with "." (the dot rule of message files); lines end at CR
// LF. Without `stuffing` the bytes pass unchanged.
class DotStuffingStream final : public platform::OutputStream {
 public:
  DotStuffingStream(platform::OutputStream& target, bool stuffing) : target_(target), stuffing_(stuffing) {}

  void Write(const char* data, std::size_t count) override;
  using OutputStream::Write;

 private:
  platform::OutputStream& target_;
  bool stuffing_;
  bool at_line_start_ = true;
  bool last_was_cr_ = false;
};

}  // namespace qf::message_file
