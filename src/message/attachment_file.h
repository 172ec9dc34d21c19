#pragma once

#include <memory>
#include <string>

#include "message/message_part.h"
#include "platform/file_stream.h"

namespace qf::message {

// Prefix of the names of temporary attachment files.
inline constexpr const char* kTempFilePrefix = "Quillfern";

// An attachment whose data lives in a file. A temporary file made by
// BeginTempFile belongs to the part and is deleted with it.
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
  // Creates a new temporary file (mode 0600, never an existing one) and
  // returns its stream; the part owns the file from now on.
  platform::Stream& BeginTempFile() override;
  // Closes the temporary file. When it has vanished meanwhile, Blocked is set,
  // and MessageCannotLoadError is thrown when the part has no message or its
  // message asks for that.
  void EndTempFile() override;
  // Copies the file to `path`; never replaces an existing file. Throws
  // Error "Error saving attachment." when the copy fails.
  void ExportFile(const std::string& path) override;

 private:
  std::string TempDirectory() const;
  std::unique_ptr<platform::FileStream> stream_;
};

// The system's temporary directory with a trailing "/", as found at first use.
const std::string& SystemTempDirectory();

}  // namespace qf::message
