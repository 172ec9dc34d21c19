#include "message_file/dot_stuffing_stream.h"

#include <cstring>

#include "platform/error.h"

namespace qf::message_file {

std::size_t DotStuffingStream::Read(char*, std::size_t) { throw platform::Error("A dot-stuffing stream cannot be read"); }

void DotStuffingStream::Seek(std::uint64_t) { throw platform::Error("A dot-stuffing stream cannot seek"); }

void DotStuffingStream::Write(const char* data, std::size_t count) {
  written_ += count;
  while (count > 0) {
    if (at_line_start_ && data[0] == '.') target_.Write(".", 1);
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', count));
    const std::size_t n = lf == nullptr ? count : static_cast<std::size_t>(lf - data) + 1;
    target_.Write(data, n);
    // A line starts after CR LF only: binary data may hold a lone LF.
    at_line_start_ = lf != nullptr && (n >= 2 ? data[n - 2] == '\r' : last_was_cr_);
    last_was_cr_ = data[n - 1] == '\r';
    data += n;
    count -= n;
  }
}

}  // namespace qf::message_file
