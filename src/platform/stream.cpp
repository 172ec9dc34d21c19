#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/error.h"

namespace qf::platform {

Stream::~Stream() = default;

std::size_t Stream::Clamp(std::int64_t count) const {
  const std::uint64_t remaining = Remaining();
  if (count < 0 || static_cast<std::uint64_t>(count) > remaining) return remaining;
  return static_cast<std::size_t>(count);
}

std::string_view Stream::ReadView(std::int64_t count, std::string& scratch) {
  scratch.resize(Clamp(count));
  std::size_t done = 0;
  while (done < scratch.size()) {
    const std::size_t n = Read(scratch.data() + done, scratch.size() - done);
    if (n == 0) break;
    done += n;
  }
  scratch.resize(done);
  return scratch;
}

std::size_t MemoryStream::Read(char* buffer, std::size_t count) {
  const std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const char* data, std::size_t count) {
  if (position_ == data_.size()) {
    data_.append(data, count);
  } else {
    const std::size_t overlap = std::min(count, data_.size() - position_);
    data_.replace(position_, overlap, data, count);
  }
  position_ += count;
}

void MemoryStream::Seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, data_.size()));
}

std::string_view MemoryStream::ReadView(std::int64_t count, std::string&) {
  const std::size_t n = Clamp(count);
  const std::string_view view(data_.data() + position_, n);
  position_ += n;
  return view;
}

std::string MemoryStream::TakeData() {
  position_ = 0;
  return std::exchange(data_, std::string());
}

std::size_t ViewStream::Read(char* buffer, std::size_t count) {
  const std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void ViewStream::Write(const char*, std::size_t) {
  throw Error("Cannot write to a read-only stream");
}

void ViewStream::Seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, data_.size()));
}

std::string_view ViewStream::ReadView(std::int64_t count, std::string&) {
  const std::size_t n = Clamp(count);
  const std::string_view view = data_.substr(position_, n);
  position_ += n;
  return view;
}

}  // namespace qf::platform
