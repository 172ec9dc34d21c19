#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "message/message.h"
#include "message_file/message_decoder.h"
#include "message_file/message_stream_io_handler.h"
#include "platform/stream.h"

namespace qf::message_file {

struct DataTraits;

// Reads a message into a record: the header block into Headers (interpreted),
// then the body, as plain lines into Body or as MIME parts into MessageParts,
// text parts decoded into their lines and attachments decoded into private
// temporary files. Writes a record as a message file: the header block built
// anew over the lines as read, then the body re-encoded part by part.
class MessageClient {
 public:
  // Reads the message in message-file form from the stream's position to its
  // end (an in-memory stream is read in place, without a copy).
  void ReadMessageFromStream(message::Message& record, platform::Stream& stream, bool headers_only);
  // Reads `data`; with `dot_rule` false the lines are taken exactly as they
  // stand (the raw bytes of a message as a server sends them).
  void ReadMessageFromMemory(message::Message& record, std::string_view data, bool dot_rule, bool headers_only);

  // Does nothing without a line source.
  void ReadMessage(message::Message& record, bool headers_only);
  // Returns the last line read: empty after a complete header block, "." when
  // the message ended inside it.
  std::string ReadHeaderBlock(message::Message& record);
  void ReadBodyBlock(message::Message& record);

  // Writes the record to the stream at its position, in message-file form
  // without the closing "." line (see WriteToStream).
  void WriteMessageToStream(message::Message& record, platform::Stream& stream, bool headers_only);
  // Does nothing without a target stream.
  void WriteMessage(message::Message& record, bool headers_only);
  void WriteHeaderBlock(message::Message& record);
  void WriteBodyBlock(message::Message& record);

 private:
  using DecoderPtr = std::unique_ptr<MessageDecoder>;

  void ReadLines(message::Message& record);
  void ReadSinglePart(message::Message& record);
  // Reads parts from `decoder` on; false when the message ended.
  bool ReadParts(message::Message& record, DecoderPtr decoder);
  DecoderPtr StoreTextPart(message::Message& record, DecoderPtr decoder, bool into_body, int p0, bool& end);
  DecoderPtr StoreAttachment(message::Message& record, DecoderPtr decoder, int p0, bool& end);

  void WriteWholeBodyEncoded(message::Message& record);
  void WritePlainLayout(message::Message& record);
  void WriteMimeLayout(message::Message& record);
  void WriteTextPart(message::TextPart& part);
  // Writes the part and what ends its data: with `boundary_follows` the line
  // end that a boundary line takes for its own.
  void WriteAttachmentPart(message::Attachment& att, bool boundary_follows);
  void WriteAttachmentHeaders(message::Attachment& att);
  void WriteAttachmentData(message::Attachment& att, const DataTraits& traits, bool boundary_follows);
  void WritePartIdentity(const message::MessagePart& part);
  void Line(std::string_view text);
  void DotLine(std::string_view line);

  MessageStreamIOHandler* source_ = nullptr;
  platform::Stream* target_ = nullptr;
  char letter_ = 'B';
  std::string charset_;
};

// Writes the record into the stream from its position: the message file with
// its closing "." line, or with `headers_only` just the header block.
void WriteToStream(message::Message& record, platform::Stream& stream, bool headers_only);
// Writes the record into a new file at `path` (replacing one that exists),
// with SavingToFile set meanwhile (so Bcc is written). A file that cannot be
// written whole is removed.
void WriteToFile(message::Message& record, const std::string& path, bool headers_only);

// Resets the record and reads a message in message-file form from the stream's
// current position to its end.
void ReadFromStream(message::Message& record, platform::Stream& stream, bool headers_only);

// Splits text into lines at CR LF, LF or CR; a line end at the very end makes
// no empty last line.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace qf::message_file
