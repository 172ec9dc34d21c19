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
  // True when the multipart this part belongs to is a digest.
  bool InDigest();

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

// A boundary line of one of the multiparts open in a record.
struct OpenBoundaryLine {
  std::size_t level;  // the stack entry it belongs to, counted from the bottom
  bool closing;
};
// The innermost open multipart whose boundary `line` is, if any. A boundary of
// an enclosing multipart ends the ones inside it as well.
std::optional<OpenBoundaryLine> MatchOpenBoundary(std::string_view line, const message::MIMEBoundaryStack& stack);
// Takes the boundary line into account: the multiparts inside its own are
// ended, and a closing line ends its own as well. True for a delimiter, which
// starts a part.
bool EnterBoundaryLine(const OpenBoundaryLine& match, message::MIMEBoundaryStack& stack);

}  // namespace qf::message_file
