#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mime/transfer_encoding.h"
#include "platform/stream.h"

namespace qf::mime {

// Bytes per base64 line of an attachment: 57 bytes make 76 characters.
inline constexpr std::size_t kBase64LineBytes = 57;

// Wraps a codec into the line layout of a message body.
class MessageEncoder {
 public:
  virtual ~MessageEncoder();
  std::string Filename;
  int PermissionCode = 660;
  // Encodes the whole source, from its start, into the target.
  virtual void EncodeAttachment(platform::Stream& source, platform::OutputStream& target) = 0;
};

// Base64 in lines of 76 characters, each ended by CR LF; nothing for an empty source.
class MessageEncoderMIME : public MessageEncoder {
 public:
  void EncodeAttachment(platform::Stream& source, platform::OutputStream& target) override;
};

class MessageEncoderQuotedPrintable : public MessageEncoder {
 public:
  // See EncoderQuotedPrintable::EscapeLoneLineEnds.
  bool EscapeLoneLineEnds = false;
  void EncodeAttachment(platform::Stream& source, platform::OutputStream& target) override;
};

class Encoder00E;

// "begin <PermissionCode> <Filename>", lines of up to 45 bytes, a line holding
// the character of value 0, "end"; every line ended by CR LF.
class MessageEncoderUUEBase : public MessageEncoder {
 public:
  void EncodeAttachment(platform::Stream& source, platform::OutputStream& target) override;

 protected:
  virtual std::unique_ptr<Encoder00E> MakeCodec() const = 0;
};

class MessageEncoderUUE : public MessageEncoderUUEBase {
 protected:
  std::unique_ptr<Encoder00E> MakeCodec() const override;
};

class MessageEncoderXXE : public MessageEncoderUUEBase {
 protected:
  std::unique_ptr<Encoder00E> MakeCodec() const override;
};

// The BinHex 4.0 file of the source (see EncodeBinHexFile), named Filename.
class MessageEncoderBinHex : public MessageEncoder {
 public:
  void EncodeAttachment(platform::Stream& source, platform::OutputStream& target) override;
};

// Knows which attachment encoder a registered name stands for.
class MessageEncoderInfo {
 public:
  virtual ~MessageEncoderInfo();
  virtual std::unique_ptr<MessageEncoder> Create() const = 0;
};

template <typename E>
class MessageEncoderInfoFor : public MessageEncoderInfo {
 public:
  std::unique_ptr<MessageEncoder> Create() const override { return std::make_unique<E>(); }
};

using MessageEncoderInfoMIME = MessageEncoderInfoFor<MessageEncoderMIME>;
using MessageEncoderInfoQuotedPrintable = MessageEncoderInfoFor<MessageEncoderQuotedPrintable>;
using MessageEncoderInfoUUE = MessageEncoderInfoFor<MessageEncoderUUE>;
using MessageEncoderInfoXXE = MessageEncoderInfoFor<MessageEncoderXXE>;
using MessageEncoderInfoBinHex = MessageEncoderInfoFor<MessageEncoderBinHex>;

// Looks a registered encoder up by name ("MIME", "UUE", "XXE", "QP",
// "BINHEX"), ignoring case; the first match wins. Throws Error "Message
// encoder not found: NAME".
const MessageEncoderInfo& FindMessageEncoder(std::string_view name);
// A new encoder of the registered kind that writes `kind`; nullptr for the
// kinds whose bytes are written as they are (none, 7bit, 8bit, binary, unknown).
std::unique_ptr<MessageEncoder> CreateMessageEncoder(TransferEncodingKind kind);

}  // namespace qf::mime
