#include "message_file/message_stream_io_handler.h"

namespace qf::message_file {

bool MessageStreamIOHandler::DotReadLine(std::string_view& line, bool crlf_only) {
  if (ended_ || position_ >= data_.size()) {
    ended_ = true;
    return false;
  }
  const std::string_view rest = data_.substr(position_);
  std::size_t end = crlf_only ? rest.find("\r\n") : rest.find('\n');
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

}  // namespace qf::message_file
