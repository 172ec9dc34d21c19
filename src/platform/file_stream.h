#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/stream.h"

namespace qf::platform {

// A file could not be opened, read or written. Not a kind of Error: file
// errors are the platform's own.
class FileError : public std::runtime_error {
 public:
  FileError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The operating system's error number.
  int Code() const { return code_; }

 private:
  int code_;
};

// Creates an empty file at `path` that must not exist yet (a file or a
// directory of that name makes it fail). True when it was created; false when
// the name is taken; throws FileError for any other failure.
bool CreateNewFile(const std::string& path);

// Everything from the open descriptor `fd` to its end; throws FileError
// naming `path` when reading fails.
std::string ReadToEnd(int fd, const std::string& path);

// Waits until the directory's entries (names created, renamed, removed) are
// on the disk (fsync of the directory). Throws FileError when that fails.
void SyncDirectory(const std::string& path);

// A buffered stream over a file.
class FileStream final : public Stream {
 public:
  enum class Mode {
    kRead,             // an existing file, read only
    kCreate,           // a new or emptied file, read and write
    kCreateExclusive,  // a file that must not exist yet, mode 0600, read and write
    kCreateNew,        // a file that must not exist yet, with the mode any new file gets, read and write
  };

  // Opens the file; throws FileError naming the path and the reason.
  FileStream(const std::string& path, Mode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t Read(char* buffer, std::size_t count) override;
  void Write(const char* data, std::size_t count) override;
  using Stream::Write;
  std::uint64_t Position() const override;
  std::uint64_t Size() const override;
  void Seek(std::uint64_t position) override;
  // Writes buffered bytes out; throws FileError when that fails.
  void Flush();
  // Flushes and waits until the file's data is on the disk (fdatasync), so
  // that a power loss cannot leave it short; nothing happens once closed.
  // Throws FileError when that fails.
  void Sync();
  // Flushes and closes; throws FileError when the last write fails.
  void Close();

  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(const char* what) const;

  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;  // kept here: asking the C library costs a system call
  bool writing_ = false;
};

}  // namespace qf::platform
