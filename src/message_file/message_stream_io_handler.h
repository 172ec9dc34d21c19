#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace qf::message_file {

// Bytes of a stream that the reader holds at once (more while a line is longer).
inline constexpr std::size_t kReadWindowBytes = std::size_t{1} << 20;

// The line source of the message reader: hands out the lines of a message as
// views, so no line is copied and lines of any length are read. In
// message-file form (`dot_rule`) a line holding "." alone ends the message and
// a leading "." is removed from any other line; without it every line comes
// back exactly as it stands (the raw bytes of a message fetched from a
// server). Running out of bytes ends the message either way, as if the closing
// "." line had been there.
//
// Over bytes in memory the views point into them. Over a stream the bytes are
// read in windows of `window_bytes` (larger while one line needs more), so
// memory stays a few windows whatever the message's size; a line handed out
// stays valid until the second DotReadLine after the one that gave it, so a
// caller may look one line ahead (Mark, DotReadLine, Restore) and still use it.
class MessageStreamIOHandler {
 public:
  MessageStreamIOHandler(std::string_view data, bool dot_rule) : data_(data), dot_rule_(dot_rule) {}
  MessageStreamIOHandler(platform::Stream& stream, bool dot_rule, std::size_t window_bytes = kReadWindowBytes);
  ~MessageStreamIOHandler();
  MessageStreamIOHandler(const MessageStreamIOHandler&) = delete;
  MessageStreamIOHandler& operator=(const MessageStreamIOHandler&) = delete;

  // The next line, without its line end: LF with a CR just before it, or with
  // `crlf_only` the pair CR LF alone (a lone LF then stays inside the line).
  // False at the end of the message.
  bool DotReadLine(std::string_view& line, bool crlf_only = false);
  // Whether the lines are in message-file form.
  bool DotRule() const { return dot_rule_; }
  // Where reading stands, to come back to after looking ahead.
  std::uint64_t Mark() const { return base_ + position_; }
  void Restore(std::uint64_t mark) {
    position_ = static_cast<std::size_t>(mark - base_);
    ended_ = false;
  }

 private:
  // Finds the end of the line at the position (a LF, or a CR LF pair), reading
  // more of the stream as needed; npos when the rest of the message is the line.
  std::size_t FindLineEnd(bool crlf_only);
  // Reads the next window of the stream; false at its end.
  bool Refill();

  std::string_view data_;
  std::size_t position_ = 0;
  bool dot_rule_;
  bool ended_ = false;

  // Windowed reading of a stream.
  struct Retired {
    std::unique_ptr<char[]> bytes;
    std::uint64_t call;
  };
  platform::Stream* stream_ = nullptr;
  std::size_t window_bytes_ = kReadWindowBytes;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::uint64_t base_ = 0;       // the stream offset of data_[0]
  std::size_t line_start_ = 0;   // where the last line handed out begins
  std::uint64_t calls_ = 0;      // DotReadLine calls so far
  std::vector<Retired> retired_; // earlier windows that handed-out lines may still point into
};

}  // namespace qf::message_file
