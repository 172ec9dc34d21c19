#pragma once

#include <optional>

#include "message_file/message_decoder.h"

namespace qf::message_file {

// One MIME part: part headers up to an empty line, then body lines up to the
// next boundary line of the enclosing multipart. In message-encoding mode (the
// message itself declares a transfer encoding) it reads no part headers and
// decodes with the message's own encoding.
class MessageDecoderMIME final : public MessageDecoder {
 public:
  MessageDecoderMIME(MessageStreamIOHandler& source, message::Message& record);

  void ReadPartHeaders() override;
  // Takes kind and name from the message's own headers (a body that is one part).
  void TakeMessageHeaders();
  std::unique_ptr<MessageDecoder> ReadPartBody(platform::Stream& target, bool& end_of_message) override;

  std::string MIMEBoundary;                  // without the leading dashes
  std::optional<std::string_view> FirstLine;  // a body line already read

 private:
  bool message_encoding_;
};

// A closing boundary met outside any part: nothing to read, nothing to store.
class MessageDecoderMIMEIgnore final : public MessageDecoder {
 public:
  MessageDecoderMIMEIgnore(MessageStreamIOHandler& source, message::Message& record) : MessageDecoder(source, record) {}
  void ReadPartHeaders() override { PartKind = pkSkip; }
  std::unique_ptr<MessageDecoder> ReadPartBody(platform::Stream&, bool&) override { return nullptr; }
};

class MessageDecoderInfoMIME final : public MessageDecoderInfo {
 public:
  std::unique_ptr<MessageDecoder> TryStartPart(MessageStreamIOHandler& source, message::Message& record,
                                               std::string_view line) const override;
};

// True when `line` is "--" + boundary (+ "--" with `closing`), ignoring case and
// the blanks and tabs that may pad a boundary line.
bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool closing);

}  // namespace qf::message_file
