/*
 * Keeps an attachment's data in memory or in a file and hands out streams to it. New data goes
 * through the SpillStream that BeginTempFile returns, which calls CreateTempFile when it needs a
 * file. EndTempFile has to follow, since only there does data that stayed in memory reach memory_.
 * After that in_memory_ tells OpenForReading and ExportFile which source to use, and OwnsTempFile
 * tells the destructor whether to delete the file at StoragePath.
 */
#include "message/attachment_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "message/message.h"
#include "message/message_parts.h"

namespace qf::message {
namespace {

namespace fs = std::filesystem;

// A millisecond counter to start the search for a free temporary name.
std::uint32_t MillisecondCounter() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The number of the next temporary name to try: counted on from the clock's
// reading at first use, so that the attachments of one message, made within
// the same millisecond, do not each walk past the names taken before them.
std::uint32_t NextTempNumber() {
  static std::atomic<std::uint32_t> next{MillisecondCounter()};
  return next++;
}

std::string TempName(const std::string& base, std::uint32_t n) {
  // Eight hex digits and the closing NUL; a 32-bit number never needs more.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", n);
  return base + hex + ".tmp";
}

}  // namespace

const std::string& SystemTempDirectory() {
  static const std::string directory = [] {
    std::error_code error;
    std::string path = fs::temp_directory_path(error).string();
    if (error) path = "/tmp";
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }();
  return directory;
}

AttachmentFile::AttachmentFile(MessageParts* collection, const std::string& path)
    : Attachment(collection), StoragePath(path) {
  FileName = fs::path(path).filename().string();
}

AttachmentFile::~AttachmentFile() {
  // Both streams go first, so that the file is no longer held open by them when it is removed.
  stream_.reset();
  writing_.reset();
  if (OwnsTempFile && !StoragePath.empty()) std::remove(StoragePath.c_str());
}

platform::Stream& AttachmentFile::OpenForReading() {
  if (in_memory_) {
    stream_ = std::make_unique<platform::ViewStream>(memory_);
  } else {
    stream_ = std::make_unique<platform::FileStream>(StoragePath, platform::FileStream::Mode::kRead);
  }
  return *stream_;
}

void AttachmentFile::CloseReading() { stream_.reset(); }

std::string AttachmentFile::TempDirectory() const {
  const Message* message = Collection() != nullptr ? Collection()->Owner() : nullptr;
  if (message != nullptr && !message->AttachmentTempDirectory().empty()) {
    return message->AttachmentTempDirectory();
  }
  return SystemTempDirectory();
}

std::size_t AttachmentFile::MemoryLimit() const {
  const Message* message = Collection() != nullptr ? Collection()->Owner() : nullptr;
  return message != nullptr ? message->AttachmentMemoryLimit : kDefaultAttachmentMemoryLimit;
}

platform::Stream& AttachmentFile::BeginTempFile() {
  // The reading stream may still refer to memory_, so it is dropped before that is cleared.
  stream_.reset();
  memory_.clear();
  in_memory_ = false;
  writing_ = std::make_unique<platform::SpillStream>(MemoryLimit(), [this] { return CreateTempFile(); });
  return *writing_;
}

std::unique_ptr<platform::FileStream> AttachmentFile::CreateTempFile() {
  const std::string directory = TempDirectory();
  std::error_code error;
  // Without a usable directory the bare prefix remains, and the file is made in the working
  // directory.
  std::string base = kTempFilePrefix;
  if (!directory.empty() && fs::is_directory(directory, error)) {
    base = directory + (directory.back() == '/' ? "" : "/") + kTempFilePrefix;
  }
  // Created exclusively: an existing file (someone else's, or a planted link)
  // is never opened; the next name is tried instead.
  for (;;) {
    const std::string path = TempName(base, NextTempNumber());
    std::unique_ptr<platform::FileStream> file;
    try {
      file = std::make_unique<platform::FileStream>(path, platform::FileStream::Mode::kCreateExclusive);
    } catch (const platform::FileError& e) {
      // Only a taken name is worth another try. Any other failure, such as a missing permission,
      // would meet every name alike and keep the loop running forever.
      if (e.Code() == EEXIST) continue;
      throw;
    }
    // Recorded only once the file exists, so the destructor cannot delete a file that a failed
    // attempt merely ran into.
    StoragePath = path;
    OwnsTempFile = true;
    return file;
  }
}

void AttachmentFile::EndTempFile() {
  if (!writing_) return;
  // Moved to a local so that writing_ is empty on every way out, the throw included; a second call
  // then returns at once.
  const std::unique_ptr<platform::SpillStream> writing = std::move(writing_);
  if (!writing->Spilled()) {
    memory_ = writing->TakeMemory();
    in_memory_ = true;
    return;
  }
  writing->File().Close();
  std::error_code error;
  // When the check itself fails, exists returns false, so that counts as a vanished file too.
  Blocked = !fs::exists(StoragePath, error);
  if (!Blocked) return;
  const Message* message = Collection() != nullptr ? Collection()->Owner() : nullptr;
  if (message == nullptr || message->ExceptionOnBlockedAttachments) {
    throw MessageCannotLoadError("Attachment " + StoragePath + " is blocked.");
  }
}

void AttachmentFile::ExportFile(const std::string& path) {
  if (in_memory_) {
    try {
      platform::FileStream file(path, platform::FileStream::Mode::kCreateExclusive);
      file.Write(memory_);
      file.Close();
    } catch (const std::exception&) {
      throw platform::Error("Error saving attachment.");
    }
    return;
  }
  std::error_code error;
  // With copy_options::none an existing target is an error, which matches the exclusive creation
  // used for data in memory.
  if (!fs::copy_file(StoragePath, path, fs::copy_options::none, error) || error) {
    throw platform::Error("Error saving attachment.");
  }
}

}  // namespace qf::message
