#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/transfer_encoding.h"
#include "message/header_list.h"
#include "platform/error.h"
#include "platform/stream.h"

namespace qf::message {

class MessageParts;

enum MessagePartType { mptText = 0, mptAttachment = 1 };

// Creating a part of the abstract part class.
class CanNotCreateMessagePartError : public platform::Error {
 public:
  CanNotCreateMessagePartError();
};

// A vanished attachment file.
class MessageCannotLoadError : public platform::Error {
 public:
  using Error::Error;
};

// The value of a parameter ("CHARSET=", "NAME=") in a header value, found
// ignoring case: the text between double quotes when it starts with one,
// otherwise up to the next ";". Empty when the keyword is absent.
std::string ParameterValue(std::string_view header_value, std::string_view keyword);

// The file name a part's headers give it: filename= of the disposition, else
// name= of the type, in any RFC 2231 form or as encoded words, decoded; only
// what follows the last "/" or "\\", with characters no file name may hold
// replaced by "_". Empty when neither names one.
std::string PartFileName(std::string_view content_type, std::string_view disposition);

// The media type a Content-Type value gives a part (RFC 2045 5.1, 5.2): the
// "type/subtype" before any ";", trimmed; where that is missing or has no
// subtype, "message/rfc822" inside a multipart/digest and "text/plain" elsewhere.
std::string PartMediaType(std::string_view content_type, bool in_digest);
// True when the media type of a Content-Type value (before any ";") is
// "type/subtype", both named.
bool NamesMediaType(std::string_view content_type);

// A MIME part of a message: its header lines and what they say about the data.
// Only text parts and attachments exist; the base cannot be created on its own.
class MessagePart {
 public:
  virtual ~MessagePart();
  // Copies Headers and ExtraHeaders (and what the part class adds) from a part
  // of the same class.
  virtual void Assign(const MessagePart& other);

  mime::TransferEncoding ContentTransfer;
  std::string ContentType;
  std::string CharSet;
  HeaderList ExtraHeaders;
  int ParentPart = -1;  // index of the multipart part holding this one; -1 under the message
  HeaderList Headers;

  virtual std::string HeaderContentType() const;
  virtual std::string HeaderContentTransfer() const;
  virtual std::string ContentID() const;
  virtual std::string ContentLocation() const;
  virtual std::string ContentDescription() const;
  virtual void SetHeaderContentType(std::string_view value);
  virtual void SetHeaderContentTransfer(std::string_view value);
  virtual void SetContentID(std::string_view value);
  virtual void SetContentDescription(std::string_view value);
  virtual void SetContentLocation(std::string_view value);
  virtual MessagePartType PartType() const = 0;

  // The media type to assume: in a MIME message, PartMediaType of `given` under
  // this part's parent; elsewhere `given` up to its first ";", trimmed.
  std::string DefaultContentType(std::string_view given) const;
  // Lines after the closing delimiter of a multipart part, which none of its parts holds.
  std::vector<std::string> Epilogue;

  MessageParts* Collection() const { return collection_; }

 protected:
  explicit MessagePart(MessageParts* collection) : collection_(collection) {}
  MessagePart(const MessagePart&) = default;

 private:
  MessageParts* collection_;
};

// A text part with its body lines.
class TextPart : public MessagePart {
 public:
  explicit TextPart(MessageParts* collection, std::vector<std::string> body = {});

  std::vector<std::string> Body;

  void AssignBody(const std::vector<std::string>& lines) { Body = lines; }
  void Assign(const MessagePart& other) override;
  std::string HeaderContentType() const override;
  // Keeps the charset of the current Content-Type header.
  void SetHeaderContentType(std::string_view value) override;
  void SetHeaderCharSet(std::string_view charset);
  // True when a body line holds a byte of 128 or more.
  bool NeedsEncoding() const;
  MessagePartType PartType() const override { return mptText; }
};

// An attachment; where its data lives is up to the subclass.
class Attachment : public MessagePart {
 public:
  std::string FileName;  // without directories
  // The mode written on the "begin" line of a uuencoded or xxencoded block,
  // as its octal digits read in decimal (644 for "begin 644 name").
  int PermissionCode = 660;

  void Assign(const MessagePart& other) override;
  std::string HeaderContentType() const override;
  std::string ContentDisposition() const;
  void SetContentDisposition(std::string_view value);
  std::string ContentTypeName() const;

  // The data as a stream, until CloseReading.
  virtual platform::Stream& OpenForReading() = 0;
  virtual void CloseReading() = 0;
  // A fresh stream to write the data into, until EndTempFile.
  virtual platform::Stream& BeginTempFile() = 0;
  virtual void EndTempFile() = 0;

  void ImportFile(const std::string& path);
  // Copies the whole stream into a new temporary file; EndTempFile runs even
  // when the copy fails.
  void ImportStream(platform::Stream& stream);
  virtual void ExportFile(const std::string& path);
  // Copies the data into the stream; CloseReading runs even when that fails.
  void ExportStream(platform::Stream& stream);
  MessagePartType PartType() const override { return mptAttachment; }

 protected:
  using MessagePart::MessagePart;
};

// Copies everything that remains of `from` into `to`.
void CopyStream(platform::Stream& from, platform::Stream& to);

// An attachment's data open for reading while the object lives.
class AttachmentReading {
 public:
  explicit AttachmentReading(Attachment& attachment)
      : attachment_(attachment), stream_(attachment.OpenForReading()) {}
  ~AttachmentReading() { attachment_.CloseReading(); }
  AttachmentReading(const AttachmentReading&) = delete;
  AttachmentReading& operator=(const AttachmentReading&) = delete;
  platform::Stream& Stream() { return stream_; }

 private:
  Attachment& attachment_;
  platform::Stream& stream_;
};

// An attachment's new temporary file, open for writing. Finish closes it and
// reports a file that a scanner blocked; without Finish (an error on the way)
// the file is closed quietly when the object goes.
class AttachmentWriting {
 public:
  explicit AttachmentWriting(Attachment& attachment)
      : attachment_(attachment), stream_(attachment.BeginTempFile()) {}
  ~AttachmentWriting();
  AttachmentWriting(const AttachmentWriting&) = delete;
  AttachmentWriting& operator=(const AttachmentWriting&) = delete;
  platform::Stream& Stream() { return stream_; }
  void Finish();

 private:
  Attachment& attachment_;
  platform::Stream& stream_;
  bool finished_ = false;
};

}  // namespace qf::message
