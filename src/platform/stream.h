#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qf::platform {

// Where bytes go, in the order they are written: a file, a buffer, or a
// filter in front of one. Writers of message data work on this interface.
class OutputStream {
 public:
  virtual ~OutputStream();
  // Writes all `count` bytes; throws when that fails.
  virtual void Write(const char* data, std::size_t count) = 0;
  void Write(std::string_view data) { Write(data.data(), data.size()); }
};

// A byte stream with a position, read and written. Readers of message data
// work on this interface so the same code serves in-memory buffers and files.
class Stream : public OutputStream {
 public:
  // Reads up to `count` bytes into `buffer`; returns how many were read (0 at the end).
  virtual std::size_t Read(char* buffer, std::size_t count) = 0;
  // Writes all `count` bytes at the current position; throws when that fails.
  void Write(const char* data, std::size_t count) override = 0;
  using OutputStream::Write;
  virtual std::uint64_t Position() const = 0;
  virtual std::uint64_t Size() const = 0;
  // Moves the position; a position past the end is clamped to the end.
  virtual void Seek(std::uint64_t position) = 0;
  std::uint64_t Remaining() const { return Size() - Position(); }

  // Reads up to `count` bytes (a negative count: all that remain) and returns
  // them as a view that stays valid until the next call on the stream or on
  // `scratch`. In-memory streams return a view of their own bytes, without a
  // copy; other streams read into `scratch`.
  virtual std::string_view ReadView(std::int64_t count, std::string& scratch);

 protected:
  // The number of bytes a read of `count` takes (negative: all that remain).
  std::size_t Clamp(std::int64_t count) const;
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
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return data_.size(); }
  void Seek(std::uint64_t position) override;
  std::string_view ReadView(std::int64_t count, std::string& scratch) override;

  const std::string& Data() const { return data_; }
  std::string TakeData();
  void Reserve(std::size_t capacity) { data_.reserve(capacity); }
  // Empties the stream but keeps its memory for reuse.
  void Clear() {
    data_.clear();
    position_ = 0;
  }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

// A read-only stream over bytes that someone else owns and keeps alive.
class ViewStream final : public Stream {
 public:
  explicit ViewStream(std::string_view data) : data_(data) {}

  std::size_t Read(char* buffer, std::size_t count) override;
  // Always throws: the bytes belong to someone else.
  void Write(const char* data, std::size_t count) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return data_.size(); }
  void Seek(std::uint64_t position) override;
  std::string_view ReadView(std::int64_t count, std::string& scratch) override;

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

}  // namespace qf::platform
