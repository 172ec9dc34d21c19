#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message/message.h"
#include "message_file/message_stream_io_handler.h"
#include "platform/stream.h"

namespace qf::message_file {

// What the reader does with a part once its headers are read.
enum PartKind { pkUnknown, pkText, pkAttachment, pkSkip };

// The header fields of one part, as name and value (both trimmed of blanks and
// tabs); looked up by name ignoring case, first occurrence.
class PartHeaders {
 public:
  void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // Continues the last field's value with " " + `text`.
  void Continue(std::string_view text);
  std::string Value(std::string_view name) const;
  bool Empty() const { return fields_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
  // The fields as "name=value" entries.
  std::vector<std::string> Entries() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Reads one part of a message body from the reader's line source: first its
// headers, then its body into a target stream.
class MessageDecoder {
 public:
  virtual ~MessageDecoder();
  // Reads the part's body into `target`; sets `end_of_message` when the message
  // ended inside it. Returns the decoder of the part that follows, or none.
  // A decoding failure noticed after the part's end was found is kept in
  // Failure instead of thrown, so that the next part is still read as a part.
  virtual std::unique_ptr<MessageDecoder> ReadPartBody(platform::Stream& target, bool& end_of_message) = 0;
  virtual void ReadPartHeaders() = 0;

  PartHeaders Headers;
  std::string Filename;
  message_file::PartKind PartKind = pkUnknown;
  std::exception_ptr Failure;

 protected:
  MessageDecoder(MessageStreamIOHandler& source, message::Message& record) : source_(source), record_(record) {}
  MessageStreamIOHandler& Source() { return source_; }
  message::Message& Record() { return record_; }
  // Sets Filename and PartKind from a content type and a content disposition:
  // text and multiparts are read as text unless they are attachments; a part
  // without a usable type is text (a message, inside a digest).
  void ApplyKindAndName(std::string_view content_type, std::string_view disposition, bool in_digest);

 private:
  MessageStreamIOHandler& source_;
  message::Message& record_;
};

// One kind of part that a body line can start.
class MessageDecoderInfo {
 public:
  virtual ~MessageDecoderInfo();
  // A decoder for the part that `line` starts, or none.
  virtual std::unique_ptr<MessageDecoder> TryStartPart(MessageStreamIOHandler& source, message::Message& record,
                                                       std::string_view line) const = 0;
};

}  // namespace qf::message_file
