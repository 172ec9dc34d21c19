#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qf::platform {

// A byte stream with a position. Readers and writers of message data work on
// this interface so the same code serves in-memory buffers and files.
class Stream {
 public:
  virtual ~Stream();
  // Reads up to `count` bytes into `buffer`; returns how many were read (0 at the end).
  virtual std::size_t Read(char* buffer, std::size_t count) = 0;
  // Writes all `count` bytes at the current position; throws when that fails.
  virtual void Write(const char* data, std::size_t count) = 0;
  void Write(std::string_view data) { Write(data.data(), data.size()); }
};

// A stream over a string that it owns. Writing appends or overwrites at the
// position; the whole content is available without a copy through Data().
class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}

  std::size_t Read(char* buffer, std::size_t count) override;
  void Write(const char* data, std::size_t count) override;
  using Stream::Write;

  const std::string& Data() const { return data_; }
  std::string TakeData();
  std::size_t Position() const { return position_; }
  void SetPosition(std::size_t position);
  void Reserve(std::size_t capacity) { data_.reserve(capacity); }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

}  // namespace qf::platform
