/*
 * Implements the in-memory streams and a default ReadView for the others. The two helpers advance
 * the caller's position by what they deliver and rely on it never passing the end, which Seek
 * ensures by clamping. The in-memory streams return views of their own bytes, whereas the default
 * copies into `scratch`.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/error.h"

namespace qf::platform {
namespace {

// The read side shared by the streams over bytes in memory.
std::size_t CopyOut(std::string_view data, std::size_t& position, char* buffer, std::size_t count) {
  // The subtraction is unsigned and would wrap if `position` were past the end. At position 8 of
  // 10 bytes, a request for 5 gives 2, and the next gives 0.
  const std::size_t n = std::min(count, data.size() - position);
  std::memcpy(buffer, data.data() + position, n);
  position += n;
  return n;
}

std::string_view ViewOut(std::string_view data, std::size_t& position, std::size_t count) {
  const std::string_view view = data.substr(position, count);
  position += view.size();
  return view;
}

}  // namespace

OutputStream::~OutputStream() = default;

std::size_t Stream::Clamp(std::int64_t count) const {
  const std::uint64_t remaining = Remaining();
  // With 20 bytes left, both -1 and 50 give 20.
  if (count < 0 || static_cast<std::uint64_t>(count) > remaining) return remaining;
  return static_cast<std::size_t>(count);
}

std::string_view Stream::ReadView(std::int64_t count, std::string& scratch) {
  scratch.resize(Clamp(count));
  std::size_t done = 0;
  while (done < scratch.size()) {
    const std::size_t n = Read(scratch.data() + done, scratch.size() - done);
    // Read may return less than asked, so it is repeated; a 0 ends the loop early, and `scratch`
    // is then cut to the bytes really read.
    if (n == 0) break;
    done += n;
  }
  scratch.resize(done);
  return scratch;
}

std::size_t MemoryStream::Read(char* buffer, std::size_t count) {
  return CopyOut(data_, position_, buffer, count);
}

void MemoryStream::Write(const char* data, std::size_t count) {
  if (position_ == data_.size()) {
    data_.append(data, count);
  } else {
    const std::size_t overlap = std::min(count, data_.size() - position_);
    // Replaces what overlaps and lets the rest extend the string: writing "XYZ" at position 4 of
    // "abcdef" overlaps 2 bytes and gives "abcdXYZ", with the position at 7.
    data_.replace(position_, overlap, data, count);
  }
  position_ += count;
}

void MemoryStream::Seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, data_.size()));
}

std::string_view MemoryStream::ReadView(std::int64_t count, std::string&) {
  return ViewOut(data_, position_, Clamp(count));
}

std::string MemoryStream::TakeData() {
  // Must go back with the data, since the old position would lie past the end of the emptied
  // string.
  position_ = 0;
  return std::exchange(data_, std::string());
}

std::size_t ViewStream::Read(char* buffer, std::size_t count) {
  return CopyOut(data_, position_, buffer, count);
}

void ViewStream::Write(const char*, std::size_t) {
  throw Error("Cannot write to a read-only stream");
}

void ViewStream::Seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, data_.size()));
}

std::string_view ViewStream::ReadView(std::int64_t count, std::string&) {
  return ViewOut(data_, position_, Clamp(count));
}

}  // namespace qf::platform
