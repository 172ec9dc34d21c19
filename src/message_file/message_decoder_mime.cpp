/*
 * Splits a MIME body into parts by following the record's BoundaryStack, which the decoders of a
 * message share. TryStartPart turns a boundary line, or the first line of a coded body, into a
 * decoder; ReadPartHeaders pushes the boundary of a nested multipart, and ReadPartBody passes
 * lines to a PartBodyWriter until a boundary line or the end of the message. A boundary line pops
 * the levels it ends and, if it opens a part, yields the next decoder. Headers must be read before
 * the body, which depends on the PartKind and stack they settle.
 */
#include "message_file/message_decoder_mime.h"

#include "message/header_interpretation.h"
#include "message_file/part_body_writer.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {


// Blanks and tabs after a boundary line are transport padding (RFC 2046 5.1.1).
std::string_view WithoutPadding(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool closing) {
  line = WithoutPadding(line);
  // For the boundary "b" an opening line has exactly 3 characters, "--b", so "--bc" is no match; a
  // closing one has at least 5, "--b--".
  const std::size_t size = 2 + boundary.size() + (closing ? 2 : 0);
  // A closing line may carry anything after its "--" ("--b-->"): it still closes.
  if (closing ? line.size() < size : line.size() != size) return false;
  if (line.substr(0, 2) != "--") return false;
  if (!platform::EqualsNoCase(line.substr(2, boundary.size()), boundary)) return false;
  return !closing || line.substr(2 + boundary.size(), 2) == "--";
}

std::optional<OpenBoundaryLine> MatchOpenBoundary(std::string_view line, const message::MIMEBoundaryStack& stack) {
  if (line.size() < 2 || line[0] != '-' || line[1] != '-') return std::nullopt;  // most lines: no boundary
  // Innermost first, but outer levels count as well: a multipart whose closing line is missing
  // ends at a boundary line of one that encloses it.
  for (std::size_t i = stack.Count(); i-- > 0;) {
    const std::string& boundary = stack.Boundary(i);
    // An empty boundary would match a bare "--" line.
    if (boundary.empty()) continue;
    if (IsBoundaryLine(line, boundary, false)) return OpenBoundaryLine{i, false};
    if (IsBoundaryLine(line, boundary, true)) return OpenBoundaryLine{i, true};
  }
  return std::nullopt;
}

// Returns true when another part follows. With three levels open, an opening line of level 0 pops
// two and leaves level 0 on top; a closing one pops that as well and empties the stack. The level
// must come from a match against this same stack.
bool EnterBoundaryLine(const OpenBoundaryLine& match, message::MIMEBoundaryStack& stack) {
  while (stack.Count() > match.level + 1) stack.Pop();
  if (match.closing) stack.Pop();
  return !match.closing;
}

// A transfer encoding on the message itself, other than an identity one, makes the decoder take
// type, disposition and encoding from the record instead of reading part header lines.
MessageDecoderMIME::MessageDecoderMIME(MessageStreamIOHandler& source, message::Message& record)
    : MessageDecoder(source, record),
      MIMEBoundary(record.BoundaryStack.TopBoundary()),
      message_encoding_(!record.ContentTransferEncoding.IsIdentity()) {}

void MessageDecoderMIME::ReadPartHeaders() {
  if (message_encoding_) {
    TakeMessageHeaders();
    return;
  }
  std::string_view line;
  for (;;) {
    if (!Source().DotReadLine(line)) {
      PartKind = pkUnknown;
      return;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (!Headers.Empty()) {
        Headers.Continue(platform::Trim(line.substr(1)));
        continue;
      }
      // With no field to continue, the line loses one blank and is tried as a field of its own.
      line.remove_prefix(1);
    }
    const std::string_view name = message::HeaderFieldName(line);
    if (name.empty()) {
      // Not a header: the part's header block ended without its empty line,
      // and this is the first line of the body.
      FirstLine = line;
      break;
    }
    Headers.Add(std::string(platform::Trim(name)), std::string(platform::Trim(line.substr(line.find(':') + 1))));
  }
  const std::string content_type = Headers.Value("Content-Type");
  // Must be asked before the push below, which would make this part the top parent in place of the
  // multipart that holds it.
  const bool in_digest = InDigest();
  if (platform::StartsWithNoCase(content_type, "multipart/")) {
    const std::string boundary = message::BoundaryFromContentType(content_type);
    const int index = static_cast<int>(Record().MessageParts.Count());
    // One without a boundary holds no parts: it is a part of its own, read
    // up to its parent's next boundary line (as other readers take it).
    if (!boundary.empty()) {
      // The index is the one the next part added to MessageParts takes, so the parts inside can
      // find this one as their parent.
      Record().BoundaryStack.Push(boundary, index);
      MIMEBoundary = boundary;
    }
  }
  ApplyKindAndName(content_type, Headers.Value("Content-Disposition"), in_digest);
}

bool MessageDecoderMIME::InDigest() {
  // A part that could not be read was taken out again: its index may be gone.
  const auto parent = static_cast<std::size_t>(Record().BoundaryStack.TopParent());
  // The message itself is parent -1, which as std::size_t exceeds any part count and so selects
  // the record's own type.
  const std::string& type =
      parent < Record().MessageParts.Count() ? Record().MessageParts[parent].ContentType : Record().ContentType;
  return platform::EqualsNoCase(type, "multipart/digest");
}

void MessageDecoderMIME::TakeMessageHeaders() {
  // The whole header value: a name may stand only in its name= parameter.
  const std::string content_type = Record().Headers.HeaderValue("Content-Type");
  ApplyKindAndName(content_type.empty() ? Record().ContentType : content_type, Record().ContentDisposition, false);
}

std::unique_ptr<MessageDecoder> MessageDecoderMIME::ReadPartBody(platform::Stream& target, bool& end_of_message) {
  end_of_message = false;
  mime::TransferEncoding encoding = message_encoding_
                                       ? Record().ContentTransferEncoding
                                       : mime::TransferEncoding::Parse(Headers.Value("Content-Transfer-Encoding"));
  // This media type names its own coding, so it decides only where the part gave no transfer
  // encoding.
  if (!message_encoding_ && encoding.Empty() &&
      platform::StartsWithNoCase(Headers.Value("Content-Type"), "application/mac-binhex40")) {
    encoding = mime::TransferEncodingKind::kBinHex;
  }
  PartBodyWriter writer(target, encoding, PartKind != pkAttachment, !MIMEBoundary.empty());
  std::unique_ptr<MessageDecoder> next;
  const bool binary = encoding == mime::TransferEncodingKind::kBinary;
  std::string_view line;
  for (;;) {
    if (FirstLine) {
      line = *FirstLine;
      FirstLine.reset();
    } else if (!Source().DotReadLine(line, binary)) {
      end_of_message = true;
      break;
    }
    // Checked before the line is added, so that a boundary line never becomes part of the data.
    if (const auto match = MatchOpenBoundary(line, Record().BoundaryStack)) {
      // The stack is brought up to date first, because the new decoder takes its boundary from the
      // top. After a closing line there is no next decoder.
      if (EnterBoundaryLine(*match, Record().BoundaryStack)) next = std::make_unique<MessageDecoderMIME>(Source(), Record());
      break;
    }
    writer.AddLine(line);
  }
  Failure = writer.Finish(end_of_message);
  return next;
}

std::unique_ptr<MessageDecoder> MessageDecoderInfoMIME::TryStartPart(MessageStreamIOHandler& source,
                                                                     message::Message& record,
                                                                     std::string_view line) const {
  // Without a boundary on top nothing starts here, not even a coded body.
  if (record.BoundaryStack.TopBoundary().empty()) return nullptr;
  if (const auto match = MatchOpenBoundary(line, record.BoundaryStack)) {
    if (EnterBoundaryLine(*match, record.BoundaryStack)) return std::make_unique<MessageDecoderMIME>(source, record);
    // A closing line is still answered with a decoder, since none would say that the line starts
    // nothing of this kind.
    return std::make_unique<MessageDecoderMIMEIgnore>(source, record);
  }
  if (record.ContentTransferEncoding.IsCoded()) {
    auto decoder = std::make_unique<MessageDecoderMIME>(source, record);
    // The line has already been taken from the source and is the first of the coded data, so it is
    // handed on for ReadPartBody to use before it reads more.
    decoder->FirstLine = line;
    return decoder;
  }
  return nullptr;
}

}  // namespace qf::message_file
