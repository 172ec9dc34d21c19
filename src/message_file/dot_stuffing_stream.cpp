#include "message_file/dot_stuffing_stream.h"

#include <cstring>

namespace qf::message_file {

void DotStuffingStream::Write(const char* data, std::size_t count) {
  if (count == 0) return;
  if (!stuffing_) {
    target_.Write(data, count);
    return;
  }
  // Dots are rare (base64 has none): look for them, and pass the bytes between
  // on in one piece.
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto* dot = static_cast<const char*>(std::memchr(data + i, '.', count - i));
    if (dot == nullptr) break;
    i = static_cast<std::size_t>(dot - data);
    // A line starts after CR LF only: binary data may hold a lone LF.
    const bool line_start = i == 0 ? at_line_start_
                                   : data[i - 1] == '\n' && (i >= 2 ? data[i - 2] == '\r' : last_was_cr_);
    if (!line_start) continue;
    target_.Write(data + start, i - start);
    target_.Write(".", 1);
    start = i;
  }
  target_.Write(data + start, count - start);
  const bool previous_cr = count >= 2 ? data[count - 2] == '\r' : last_was_cr_;
  at_line_start_ = data[count - 1] == '\n' && previous_cr;
  last_was_cr_ = data[count - 1] == '\r';
}

}  // namespace qf::message_file
