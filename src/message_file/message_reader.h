#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "message/message.h"
#include "message_file/message_decoder.h"
#include "message_file/message_stream_io_handler.h"
#include "platform/stream.h"

namespace qf::message_file {

// Reads a message into a record: the header block into Headers (interpreted),
// then the body, as plain lines into Body or as MIME parts into MessageParts,
// text parts decoded into their lines and attachments decoded into private
// temporary files.
class MessageReader {
 public:
  explicit MessageReader(MessageStreamIOHandler& source) : source_(source) {}

  void ReadMessage(message::Message& record, bool headers_only);
  // Returns the last line read: empty after a complete header block, "." when
  // the message ended inside it.
  std::string ReadHeaderBlock(message::Message& record);
  void ReadBodyBlock(message::Message& record);

 private:
  using DecoderPtr = std::unique_ptr<MessageDecoder>;

  void ReadLines(message::Message& record);
  void ReadSinglePart(message::Message& record);
  // Reads parts from `decoder` on; false when the message ended.
  bool ReadParts(message::Message& record, DecoderPtr decoder);
  // The epilogue of a part (the message's own for -1).
  static std::vector<std::string>& EpilogueOf(message::Message& record, int part);
  DecoderPtr StoreTextPart(message::Message& record, DecoderPtr decoder, bool into_body, int p0, bool& end);
  DecoderPtr StoreAttachment(message::Message& record, DecoderPtr decoder, int p0, bool& end);

  MessageStreamIOHandler& source_;
};

// Reads the message in message-file form from the stream's position to its
// end, into the record as it is; bytes in memory are read in place, other
// streams in windows of `window_bytes`.
void ReadMessageFromStream(message::Message& record, platform::Stream& stream, bool headers_only,
                           std::size_t window_bytes = kReadWindowBytes);
// Reads `data`; with `dot_rule` false the lines are taken exactly as they
// stand (the raw bytes of a message as a server sends them).
void ReadMessageFromMemory(message::Message& record, std::string_view data, bool dot_rule, bool headers_only);
// Resets the record and reads a message in message-file form from the stream's
// current position to its end.
void ReadFromStream(message::Message& record, platform::Stream& stream, bool headers_only);

// Splits text into lines at CR LF or LF; a lone CR stays inside its line (text
// decoded from "=0D" keeps it). A line end at the very end makes no empty last line.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace qf::message_file
