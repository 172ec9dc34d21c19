#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qf::platform {

Stream::~Stream() = default;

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

std::string MemoryStream::TakeData() {
  position_ = 0;
  return std::exchange(data_, std::string());
}

void MemoryStream::SetPosition(std::size_t position) {
  position_ = std::min(position, data_.size());
}

}  // namespace qf::platform
