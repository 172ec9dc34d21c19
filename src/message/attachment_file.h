#pragma once

#include <memory>
#include <string>

#include "message/message_part.h"
#include "platform/file_stream.h"
#include "platform/spill_stream.h"

namespace qf::message {

// Prefix of the names of temporary attachment files.
inline constexpr const char* kTempFilePrefix = "Quillfern";

// An attachment whose data lives in a file. Data written through
// BeginTempFile stays in memory up to its message's AttachmentMemoryLimit and
// goes to a temporary file beyond it; that file belongs to the part and is
// deleted with it.
class AttachmentFile : public Attachment {
 public:
  // A part for the file at `path` (which it does not own); FileName is its last component.
  explicit AttachmentFile(MessageParts* collection, const std::string& path = {});
  ~AttachmentFile() override;

  std::string StoragePath;
  bool OwnsTempFile = false;
  bool Blocked = false;

  platform::Stream& OpenForReading() override;
  void CloseReading() override;
  // Returns a stream for the part's new data: in memory at first, then, once
  // the data outgrows the limit, a new temporary file (mode 0600, never an
  // existing one) that the part owns from then on.
  platform::Stream& BeginTempFile() override;
  // Ends the writing. A temporary file is closed; when it has vanished
  // meanwhile, Blocked is set, and MessageCannotLoadError is thrown when the
  // part has no message or its message asks for that.
  void EndTempFile() override;
  // True when the data is held in memory (StoragePath is then empty).
  bool InMemory() const { return in_memory_; }
  // Copies the file to `path`; never replaces an existing file. Throws
  // Error "Error saving attachment." when the copy fails.
  void ExportFile(const std::string& path) override;

 private:
  std::string TempDirectory() const;
  std::size_t MemoryLimit() const;
  std::unique_ptr<platform::FileStream> CreateTempFile();
  std::unique_ptr<platform::Stream> stream_;
  std::unique_ptr<platform::SpillStream> writing_;
  std::string memory_;  // the data, when it stayed in memory
  bool in_memory_ = false;
};

// The system's temporary directory with a trailing "/", as found at first use.
const std::string& SystemTempDirectory();

}  // namespace qf::message
