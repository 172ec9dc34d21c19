#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "message/message.h"
#include "message_file/boundary_choice.h"
#include "platform/stream.h"

namespace qf::message_file {

struct DataTraits;

// How a written message is laid out. kMessage: the message itself (RFC 5322),
// as mail programs read message files. kMessageFile: message-file form, where
// every line that begins with "." gets one more and a line holding "." alone
// ends the message (see MessageStreamIOHandler's dot rule).
enum class FileForm { kMessage, kMessageFile };

// Writes a record as a message file into a stream, from its position: the
// header block built anew over the lines as read, then the body re-encoded
// part by part, in the given form (message-file form without its closing "."
// line, which WriteToStream adds).
class MessageWriter {
 public:
  MessageWriter(platform::OutputStream& target, FileForm form) : target_(target), form_(form) {}

  void WriteMessage(message::Message& record, bool headers_only);
  void WriteHeaderBlock(message::Message& record);
  void WriteBodyBlock(message::Message& record);

 private:
  void WriteWholeBodyEncoded(message::Message& record);
  void WritePlainLayout(message::Message& record);
  void WriteMimeLayout(message::Message& record);
  // Writes the closing delimiter of the innermost open multipart and its epilogue.
  void CloseMultipart(message::Message& record);
  void WriteMultipartHeaders(const message::MessagePart& part, const std::string& boundary);
  void WriteTextPart(message::TextPart& part);
  // Lines of text, each ended by CR LF, in a transfer coding.
  void WriteEncodedLines(const std::vector<std::string>& lines, const mime::TransferEncoding& transfer);
  // Writes the part and what ends its data: with `boundary_follows` the line
  // end that a boundary line takes for its own.
  void WriteAttachmentPart(message::Attachment& att, bool boundary_follows);
  void WriteAttachmentHeaders(message::Attachment& att);
  void WriteAttachmentData(message::Attachment& att, const DataTraits& traits, bool boundary_follows);
  void WritePartIdentity(const message::MessagePart& part);
  void Line(std::string_view text);
  void DotLine(std::string_view line);

  bool Stuffing() const { return form_ == FileForm::kMessageFile; }

  platform::OutputStream& target_;
  FileForm form_;
  BoundaryChoice boundaries_;
  char letter_ = 'B';
  std::string charset_;
};

// Writes the record into the stream from its position in the given form (in
// message-file form with its closing "." line), or with `headers_only` just
// the header block.
void WriteToStream(message::Message& record, platform::OutputStream& stream, bool headers_only, FileForm form);
// Writes the record into a new file at `path` (replacing one that exists),
// with SavingToFile set meanwhile (so Bcc is written). A file that cannot be
// written whole is removed.
void WriteToFile(message::Message& record, const std::string& path, bool headers_only, FileForm form);

}  // namespace qf::message_file
