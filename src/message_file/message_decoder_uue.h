#pragma once

#include "message_file/message_decoder.h"
#include "mime/transfer_encoding.h"

namespace qf::message_file {

// One uuencoded or xxencoded block inside plain text: data lines after a
// "begin <mode> <name>" line, up to a line "end".
class MessageDecoderUUE final : public MessageDecoder {
 public:
  MessageDecoderUUE(MessageStreamIOHandler& source, message::Message& record) : MessageDecoder(source, record) {}
  void ReadPartHeaders() override {}
  std::unique_ptr<MessageDecoder> ReadPartBody(platform::Stream& target, bool& end_of_message) override;

  // kUUEncode or kXXEncode, known once the first data line is read.
  mime::TransferEncodingKind CodingType = mime::TransferEncodingKind::kUUEncode;
  // The octal digits of the mode on the "begin" line ("begin 644 name": 644).
  int PermissionCode = 660;
};

// Starts a block only at a full "begin <octal mode> <name>" line followed by a
// line that is a valid first data line, so that prose such as "begin 100
// meters ..." stays text.
class MessageDecoderInfoUUE final : public MessageDecoderInfo {
 public:
  std::unique_ptr<MessageDecoder> TryStartPart(MessageStreamIOHandler& source, message::Message& record,
                                               std::string_view line) const override;
};

}  // namespace qf::message_file
