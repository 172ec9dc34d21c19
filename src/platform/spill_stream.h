#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_stream.h"
#include "platform/stream.h"

namespace qf::platform {

// A stream that keeps what is written to it in memory up to a limit, and
// moves into a file (opened by `open_file` when first needed) once it would
// grow beyond it: small data never touches the disk, large data never all
// sits in memory. A limit of 0 opens the file at once.
class SpillStream final : public Stream {
 public:
  using FileOpener = std::function<std::unique_ptr<FileStream>()>;
  SpillStream(std::size_t memory_limit, FileOpener open_file);

  std::size_t Read(char* buffer, std::size_t count) override { return Current().Read(buffer, count); }
  void Write(const char* data, std::size_t count) override;
  using Stream::Write;
  std::uint64_t Position() const override { return Current().Position(); }
  std::uint64_t Size() const override { return Current().Size(); }
  void Seek(std::uint64_t position) override { Current().Seek(position); }
  std::string_view ReadView(std::int64_t count, std::string& scratch) override {
    return Current().ReadView(count, scratch);
  }

  bool Spilled() const { return file_ != nullptr; }
  // The file once spilled (to close it).
  FileStream& File() { return *file_; }
  std::string TakeMemory() { return memory_.TakeData(); }

 private:
  Stream& Current() { return file_ ? *file_ : static_cast<Stream&>(memory_); }
  const Stream& Current() const { return file_ ? *file_ : static_cast<const Stream&>(memory_); }
  void Spill();

  std::size_t limit_;
  FileOpener open_file_;
  MemoryStream memory_;
  std::unique_ptr<FileStream> file_;
};

}  // namespace qf::platform
