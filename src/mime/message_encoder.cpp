/*
 * Lays out whole attachments as message text. Each encoder rewinds its source, so the earlier read
 * position is lost, then passes the bytes through a codec and adds line ends and framing where the
 * codec does not. An encoder can be asked for by transfer encoding kind, which is turned into a
 * name, looked up in one shared registry and built anew by the entry found.
 */
#include "mime/message_encoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/quoted_printable.h"
#include "mime/uuencode.h"
#include "platform/error.h"
#include "platform/text.h"

namespace qf::mime {
namespace {

// Input bytes encoded before each write to the target.
constexpr std::size_t kBlockLines = 1024;

using Registry = std::vector<std::pair<std::string, std::unique_ptr<MessageEncoderInfo>>>;

// Built on the first call and kept until the program ends, so references to its entries stay valid
// between lookups.
const Registry& Encoders() {
  static const Registry registry = [] {
    Registry r;
    r.emplace_back("MIME", std::make_unique<MessageEncoderInfoMIME>());
    r.emplace_back("UUE", std::make_unique<MessageEncoderInfoUUE>());
    r.emplace_back("XXE", std::make_unique<MessageEncoderInfoXXE>());
    r.emplace_back("QP", std::make_unique<MessageEncoderInfoQuotedPrintable>());
    r.emplace_back("BINHEX", std::make_unique<MessageEncoderInfoBinHex>());
    return r;
  }();
  return registry;
}

}  // namespace

MessageEncoder::~MessageEncoder() = default;
MessageEncoderInfo::~MessageEncoderInfo() = default;

void MessageEncoderMIME::EncodeAttachment(platform::Stream& source, platform::OutputStream& target) {
  source.Seek(0);
  std::string scratch;
  std::string out;
  for (;;) {
    // A full block is 57 * 1024 = 58368 bytes, a whole number of lines, so it leaves no short line
    // in the middle of the output.
    const std::string_view block =
        source.ReadView(static_cast<std::int64_t>(kBase64LineBytes * kBlockLines), scratch);
    if (block.empty()) break;
    const std::size_t lines = (block.size() + kBase64LineBytes - 1) / kBase64LineBytes;
    // Only the last line can hold a partial group, which the extra 4 covers: 58 bytes need 76 + 4
    // characters and two line ends, 84 in all, exactly what this gives. With 57 bytes 4 places
    // stay unused, so the write below takes its length from o.
    out.resize(block.size() / 3 * 4 + 4 + lines * 2);
    char* o = out.data();
    for (std::size_t at = 0; at < block.size(); at += kBase64LineBytes) {
      const std::size_t n = std::min(kBase64LineBytes, block.size() - at);
      o += EncodeSixBitGroups(block.data() + at, n, kBase64Alphabet.data(), kBase64Fill, o);
      *o++ = '\r';
      *o++ = '\n';
    }
    target.Write(out.data(), static_cast<std::size_t>(o - out.data()));
  }
}

void MessageEncoderQuotedPrintable::EncodeAttachment(platform::Stream& source,
                                                     platform::OutputStream& target) {
  source.Seek(0);
  EncoderQuotedPrintable encoder;
  encoder.EscapeLoneLineEnds = EscapeLoneLineEnds;
  encoder.EncodeChunk(source, target, -1);
}

void MessageEncoderUUEBase::EncodeAttachment(platform::Stream& source, platform::OutputStream& target) {
  source.Seek(0);
  const std::unique_ptr<Encoder00E> codec = MakeCodec();
  // The permission code goes out in its decimal digits, so 660 is written as "660" with no octal
  // conversion.
  target.Write("begin " + std::to_string(PermissionCode) + " " + Filename + "\r\n");
  // An empty source skips the loop and still gets the opening and closing lines; 100 bytes make
  // lines of 45, 45 and 10.
  while (source.Remaining() > 0) {
    codec->EncodeChunk(source, target, static_cast<std::int64_t>(kUuLineBytes));
    target.Write("\r\n");
  }
  target.Write(std::string(1, codec->FillChar) + "\r\nend\r\n");
}

std::unique_ptr<Encoder00E> MessageEncoderUUE::MakeCodec() const {
  return std::make_unique<EncoderUUE>();
}

std::unique_ptr<Encoder00E> MessageEncoderXXE::MakeCodec() const {
  return std::make_unique<EncoderXXE>();
}

const MessageEncoderInfo& FindMessageEncoder(std::string_view name) {
  for (const auto& [registered, info] : Encoders()) {
    if (platform::EqualsNoCase(registered, name)) return *info;
  }
  throw platform::Error("Message encoder not found: " + std::string(name));
}

void MessageEncoderBinHex::EncodeAttachment(platform::Stream& source, platform::OutputStream& target) {
  source.Seek(0);
  EncodeBinHexFile(Filename, source, target);
}

std::unique_ptr<MessageEncoder> CreateMessageEncoder(TransferEncodingKind kind) {
  switch (kind) {
    case TransferEncodingKind::kBase64:
      return FindMessageEncoder("MIME").Create();
    case TransferEncodingKind::kQuotedPrintable:
      return FindMessageEncoder("QP").Create();
    case TransferEncodingKind::kUUEncode:
      return FindMessageEncoder("UUE").Create();
    case TransferEncodingKind::kXXEncode:
      return FindMessageEncoder("XXE").Create();
    case TransferEncodingKind::kBinHex:
      return FindMessageEncoder("BINHEX").Create();
    // Callers must check for null before using the result.
    default:
      return nullptr;
  }
}

}  // namespace qf::mime
