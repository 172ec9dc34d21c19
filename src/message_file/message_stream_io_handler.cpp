#include "message_file/message_stream_io_handler.h"

#include <algorithm>
#include <cstring>

namespace qf::message_file {

MessageStreamIOHandler::MessageStreamIOHandler(platform::Stream& stream, bool dot_rule, std::size_t window_bytes)
    : dot_rule_(dot_rule), stream_(&stream), window_bytes_(std::max<std::size_t>(window_bytes, 1)) {}

MessageStreamIOHandler::~MessageStreamIOHandler() = default;

bool MessageStreamIOHandler::DotReadLine(std::string_view& line, bool crlf_only) {
  ++calls_;
  std::erase_if(retired_, [this](const Retired& r) { return r.call + 2 <= calls_; });
  if (ended_) return false;
  std::size_t end = FindLineEnd(crlf_only);
  if (position_ >= data_.size()) {
    ended_ = true;
    return false;
  }
  const std::string_view rest = data_.substr(position_);
  std::size_t next;
  if (end == std::string_view::npos) {
    end = rest.size();
    next = rest.size();
    // An unfinished last line ending in CR reads as if LF followed.
    if (!crlf_only && end > 0 && rest[end - 1] == '\r') --end;
  } else {
    next = end + (crlf_only ? 2 : 1);
    if (!crlf_only && end > 0 && rest[end - 1] == '\r') --end;
  }
  line = rest.substr(0, end);
  line_start_ = position_;
  position_ += next;
  if (dot_rule_ && !line.empty() && line.front() == '.') {
    if (line.size() == 1) {
      ended_ = true;
      return false;
    }
    line.remove_prefix(1);
  }
  return true;
}

std::size_t MessageStreamIOHandler::FindLineEnd(bool crlf_only) {
  std::size_t searched = 0;
  for (;;) {
    const std::string_view rest = data_.substr(std::min(position_, data_.size()));
    const std::size_t end = crlf_only ? rest.find("\r\n", searched) : rest.find('\n', searched);
    if (end != std::string_view::npos) return end;
    // A CR at the end may pair with a LF still to come.
    searched = rest.empty() ? 0 : rest.size() - 1;
    if (!Refill()) return std::string_view::npos;
  }
}

bool MessageStreamIOHandler::Refill() {
  if (stream_ == nullptr) return false;
  // Bytes before the last line handed out are done with; that line and what
  // follows move to a new window, and the old one lives on for a while.
  const std::size_t keep_from = std::min(line_start_, position_);
  const std::size_t kept = data_.size() - keep_from;
  const std::size_t want = std::max(window_bytes_, kept);
  std::unique_ptr<char[]> fresh(new char[kept + want]);  // left uninitialised: the stream fills it
  if (kept > 0) std::memcpy(fresh.get(), data_.data() + keep_from, kept);
  if (buffer_) retired_.push_back({std::move(buffer_), calls_});
  buffer_ = std::move(fresh);
  capacity_ = kept + want;
  base_ += keep_from;
  position_ -= keep_from;
  line_start_ -= std::min(line_start_, keep_from);
  std::size_t size = kept;
  while (size < capacity_) {
    const std::size_t n = stream_->Read(buffer_.get() + size, capacity_ - size);
    if (n == 0) break;
    size += n;
  }
  data_ = std::string_view(buffer_.get(), size);
  return size > kept;
}

}  // namespace qf::message_file
