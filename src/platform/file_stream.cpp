/*
 * Wraps a C stdio stream that keeps its own position and size, and turns failed system calls into
 * FileError with the errno value. Reads and writes share one FILE, so writing_ records the last
 * direction and a switch flushes or repositions first. Close is how a caller learns that the last
 * write failed, because the destructor ignores the result of fclose.
 */
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qf::platform {
namespace {

constexpr std::size_t kFileBufferBytes = 1 << 18;

}  // namespace

bool CreateNewFile(const std::string& path) {
  // O_EXCL makes the check and the creation one step, so of two processes asking for the same name
  // only one gets true.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  const int code = errno;
  throw FileError(code, "Cannot create file " + path + ": " + std::strerror(code));
}

std::string ReadToEnd(int fd, const std::string& path) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read may give fewer bytes than asked for; only 0 means the end.
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw FileError(code, "Cannot read " + path + ": " + std::strerror(code));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

FileStream::FileStream(const std::string& path, Mode mode) : path_(path) {
  if (mode == Mode::kRead) {
    file_ = std::fopen(path.c_str(), "rb");
  } else {
    const bool must_be_new = mode == Mode::kCreateExclusive || mode == Mode::kCreateNew;
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (must_be_new ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, mode == Mode::kCreateExclusive ? 0600 : 0666);
    if (fd >= 0) {
      // fdopen does not truncate for "w+b"; emptying an existing file is left to O_TRUNC above.
      file_ = ::fdopen(fd, "w+b");
      if (file_ == nullptr) ::close(fd);
    }
  }
  if (file_ == nullptr) Fail("open");
  // Message files and attachments run to megabytes: large blocks save system calls.
  std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes);
  if (mode == Mode::kRead) {
    struct stat info {};
    if (::fstat(::fileno(file_), &info) == 0) size_ = static_cast<std::uint64_t>(info.st_size);
  }
}

FileStream::~FileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

// Must be called straight after the failing call, because it takes the reason from errno.
void FileStream::Fail(const char* what) const {
  const int code = errno;
  throw FileError(code, "Cannot " + std::string(what) + " file " + path_ + ": " + std::strerror(code));
}

std::size_t FileStream::Read(char* buffer, std::size_t count) {
  if (writing_) {
    std::fflush(file_);
    writing_ = false;
  }
  const std::size_t n = std::fread(buffer, 1, count, file_);
  if (n < count && std::ferror(file_)) Fail("read");
  position_ += n;
  return n;
}

void FileStream::Write(const char* data, std::size_t count) {
  if (!writing_) {
    // Switching from reading to writing needs a positioning call in between.
    if (std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0) Fail("seek in");
    writing_ = true;
  }
  if (std::fwrite(data, 1, count, file_) != count) Fail("write");
  position_ += count;
  // Overwriting inside the file keeps its size: 20 bytes written at 10 of 100 leave position_ 30
  // and size_ 100.
  size_ = std::max(size_, position_);
}

std::uint64_t FileStream::Position() const { return position_; }

std::uint64_t FileStream::Size() const { return size_; }

void FileStream::Seek(std::uint64_t position) {
  // A position past the end becomes the end.
  position = std::min(position, size_);
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) Fail("seek in");
  position_ = position;
  writing_ = false;
}

void FileStream::Flush() {
  if (std::fflush(file_) != 0) Fail("write");
}

void FileStream::Sync() {
  if (file_ == nullptr) return;
  // fdatasync covers only what the kernel already has, so the stdio buffer must go out first.
  Flush();
  if (::fdatasync(::fileno(file_)) != 0) Fail("write");
}

void SyncDirectory(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    throw FileError(code, "Cannot write the directory " + path + " to the disk: " + std::strerror(code));
  }
  ::close(fd);
}

void FileStream::Close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  // Cleared before fclose, which ends the stream even when it fails, so the destructor cannot
  // close it a second time.
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail("write");
}

}  // namespace qf::platform
