#include "message_file/message_reader.h"

#include "message/message_part.h"
#include "message_file/message_decoder_mime.h"
#include "message_file/message_decoder_registry.h"
#include "message_file/message_decoder_uue.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {

using message::Message;

void DropTrailingEmptyLine(std::vector<std::string>& lines) {
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// Part header values: the record's own headers for a one-part message, else the part's.
class PartValues {
 public:
  PartValues(const Message& record, const MessageDecoder& decoder) : record_(record), decoder_(decoder) {}
  std::string operator()(std::string_view name) const {
    return record_.OnePartMime ? record_.Headers.HeaderValue(name) : decoder_.Headers.Value(name);
  }
  bool FromPart() const { return !record_.OnePartMime; }

 private:
  const Message& record_;
  const MessageDecoder& decoder_;
};

// Content-Type with its charset, then what the other common part headers say.
void FillPartFields(message::MessagePart& part, const PartValues& h) {
  const std::string content_type = h("Content-Type");
  part.ContentType = part.DefaultContentType(content_type);
  part.Headers.Add("Content-Type: " + content_type);
  part.CharSet = message::ParameterValue(content_type, "CHARSET=");
  // A part without a usable type is plain US-ASCII text (RFC 2045 5.2).
  const std::string_view given = platform::Trim(std::string_view(content_type).substr(0, content_type.find(';')));
  if (part.CharSet.empty() && part.ContentType == "text/plain" && given != part.ContentType) part.CharSet = "us-ascii";
}

void FillIdentity(message::MessagePart& part, const PartValues& h) {
  part.SetContentID(h("Content-ID"));
  part.SetContentLocation(h("Content-Location"));
  part.SetContentDescription(h("Content-Description"));
}

// Every part header not already among the part's own header lines.
void AddExtraHeaders(message::MessagePart& part, const MessageDecoder& decoder) {
  for (const auto& [name, value] : decoder.Headers.Fields()) {
    if (part.Headers.IndexOfHeader(name) < 0) part.ExtraHeaders.Add(name + ": " + value);
  }
}

// An attachment's type, transfer encoding, disposition, identity and name.
void FillAttachmentFields(message::Attachment& att, const PartValues& h, const MessageDecoder& decoder) {
  FillPartFields(att, h);
  const auto* uue = dynamic_cast<const MessageDecoderUUE*>(&decoder);
  if (uue != nullptr) {
    att.ContentTransfer = uue->CodingType;
    att.PermissionCode = uue->PermissionCode;
  } else if (platform::StartsWithNoCase(att.ContentType, "application/mac-binhex40")) {
    att.ContentTransfer = mime::TransferEncodingKind::kBinHex;
    att.Headers.Add("Content-Transfer-Encoding: " + att.ContentTransfer.Text());
  } else {
    att.ContentTransfer = mime::TransferEncoding::Parse(h("Content-Transfer-Encoding"));
    att.Headers.Add("Content-Transfer-Encoding: " + att.ContentTransfer.Text());
  }
  att.SetContentDisposition(h("Content-Disposition"));
  FillIdentity(att, h);
  if (h.FromPart()) AddExtraHeaders(att, decoder);
  att.FileName = decoder.Filename;
}

// A header line ("Name: value"), the continuation of one (a leading blank), or
// as the very first line an mbox "From " line; anything else is body text.
bool IsHeaderLine(std::string_view line, bool first) {
  if (line.front() == ' ' || line.front() == '\t') return true;
  if (first && line.substr(0, 5) == "From ") return true;
  return !message::HeaderFieldName(line).empty();
}

// A multipart part belongs to the multipart open before its headers were
// read (p0), any other part to the one open after them (p1).
int ParentOf(std::string_view content_type, int p0, int p1) {
  return platform::StartsWithNoCase(platform::TrimLeft(content_type), "multipart/") ? p0 : p1;
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    const std::size_t cr = end > start && text[end - 1] == '\r' ? 1 : 0;
    lines.emplace_back(text.substr(start, end - cr - start));
    start = end + 1;
  }
  return lines;
}

void ReadFromStream(Message& record, platform::Stream& stream, bool headers_only) {
  record.Reset();
  ReadMessageFromStream(record, stream, headers_only);
}

void ReadMessageFromStream(Message& record, platform::Stream& stream, bool headers_only, std::size_t window_bytes) {
  // Bytes already in memory are read in place; others a window at a time.
  if (dynamic_cast<platform::MemoryStream*>(&stream) != nullptr ||
      dynamic_cast<platform::ViewStream*>(&stream) != nullptr) {
    std::string unused;
    ReadMessageFromMemory(record, stream.ReadView(-1, unused), true, headers_only);
    return;
  }
  MessageStreamIOHandler source(stream, true, window_bytes);
  MessageReader(source).ReadMessage(record, headers_only);
}

void ReadMessageFromMemory(Message& record, std::string_view data, bool dot_rule, bool headers_only) {
  MessageStreamIOHandler source(data, dot_rule);
  MessageReader(source).ReadMessage(record, headers_only);
}

void MessageReader::ReadMessage(Message& record, bool headers_only) {
  const std::string last = ReadHeaderBlock(record);
  if (last.empty() && !headers_only) ReadBodyBlock(record);
}

std::string MessageReader::ReadHeaderBlock(Message& record) {
  std::string_view line;
  std::string last = ".";
  for (std::uint64_t mark = source_.Mark(); source_.DotReadLine(line); mark = source_.Mark()) {
    if (line.empty()) {
      last.clear();
      break;
    }
    if (!IsHeaderLine(line, record.Headers.Lines.empty())) {
      // The header block ended without its empty line: this line is the
      // body's first, and the headers written later go before it.
      source_.Restore(mark);
      last.clear();
      break;
    }
    record.Headers.Add(std::string(line));
  }
  record.InterpretHeaders();
  return last;
}

void MessageReader::ReadBodyBlock(Message& record) {
  if (record.NoDecode) {
    std::string_view line;
    while (source_.DotReadLine(line)) record.Body.emplace_back(line);
    return;
  }
  const bool mime = record.Encoding() == message::MessageEncoding::meMIME;
  const bool line_mode = mime ? record.BoundaryStack.Count() > 0 : !record.ContentTransferEncoding.IsCoded();
  if (line_mode) {
    ReadLines(record);
  } else {
    ReadSinglePart(record);
  }
}

void MessageReader::ReadLines(Message& record) {
  // Lines before the first part are a preamble, and stay one when written again.
  if (record.BoundaryStack.Count() > 0) record.ConvertPreamble = false;
  const bool multipart = record.BoundaryStack.Count() > 0;
  // Where lines outside any part go: the preamble, then after a closing
  // delimiter the epilogue of the multipart it closed.
  std::vector<std::string>* lines = &record.Body;
  std::string_view line;
  bool parts = false;
  while (source_.DotReadLine(line)) {
    DecoderPtr decoder;
    const std::size_t pops = record.BoundaryStack.Pops();
    // After the message's own closing delimiter nothing starts a part.
    if (!(multipart && parts && record.BoundaryStack.Count() == 0)) decoder = TryStartPart(source_, record, line);
    if (!decoder) {
      lines->emplace_back(line);
      continue;
    }
    DropTrailingEmptyLine(*lines);  // the line end before a boundary belongs to it
    parts = true;
    if (!ReadParts(record, std::move(decoder))) break;
    // Parts end at a closing delimiter (or, outside MIME, at the end of a
    // block): what follows is the epilogue of the multipart closed last, at
    // whatever depth.
    if (record.BoundaryStack.Pops() != pops) lines = &EpilogueOf(record, record.BoundaryStack.LastPopped());
  }
  // Message-file form closes a body with an empty line of its own; a message
  // as such ends with its own last line, empty or not. A multipart's
  // preamble gave up its line end to the first delimiter already.
  if (!multipart && (parts || source_.DotRule())) DropTrailingEmptyLine(record.Body);
  if (source_.DotRule()) DropTrailingEmptyLine(record.Epilogue);
}

std::vector<std::string>& MessageReader::EpilogueOf(Message& record, int part) {
  if (part < 0 || static_cast<std::size_t>(part) >= record.MessageParts.Count()) return record.Epilogue;
  return record.MessageParts[static_cast<std::size_t>(part)].Epilogue;
}

bool MessageReader::ReadParts(Message& record, DecoderPtr decoder) {
  bool end = false;
  while (decoder) {
    const int p0 = record.BoundaryStack.TopParent();
    decoder->ReadPartHeaders();
    switch (decoder->PartKind) {
      case pkUnknown:
        // The message ended inside a part's header block (or right after a
        // boundary line): what was read so far is kept.
        return false;
      case pkText:
        decoder = StoreTextPart(record, std::move(decoder), false, p0, end);
        break;
      case pkAttachment:
        decoder = StoreAttachment(record, std::move(decoder), p0, end);
        break;
      case pkSkip:
        decoder.reset();
        break;
    }
  }
  return !end;
}

void MessageReader::ReadSinglePart(Message& record) {
  record.OnePartMime = true;
  auto decoder = std::make_unique<MessageDecoderMIME>(source_, record);
  const int p0 = record.BoundaryStack.TopParent();
  decoder->TakeMessageHeaders();  // the whole body is the part: its headers are the message's
  bool end = false;
  if (decoder->PartKind == pkText) {
    StoreTextPart(record, std::move(decoder), true, p0, end);
  } else if (decoder->PartKind == pkAttachment) {
    StoreAttachment(record, std::move(decoder), p0, end);
  }
}

MessageReader::DecoderPtr MessageReader::StoreTextPart(Message& record, DecoderPtr decoder, bool into_body, int p0,
                                                       bool& end) {
  const int p1 = record.BoundaryStack.TopParent();
  platform::MemoryStream text;
  DecoderPtr next = decoder->ReadPartBody(text, end);
  if (decoder->Failure) std::rethrow_exception(decoder->Failure);
  if (into_body) {
    record.Body = SplitTextLines(text.Data());
    return next;
  }
  auto& part = record.MessageParts.Add(std::make_unique<message::TextPart>(&record.MessageParts,
                                                                          SplitTextLines(text.Data())));
  DropTrailingEmptyLine(part.Body);
  const PartValues h(record, *decoder);
  part.ParentPart = ParentOf(decoder->Headers.Value("Content-Type"), p0, p1);
  FillPartFields(part, h);
  part.ContentTransfer = mime::TransferEncoding::Parse(h("Content-Transfer-Encoding"));
  part.Headers.Add("Content-Transfer-Encoding: " + part.ContentTransfer.Text());
  FillIdentity(part, h);
  if (h.FromPart()) AddExtraHeaders(part, *decoder);
  return next;
}

MessageReader::DecoderPtr MessageReader::StoreAttachment(Message& record, DecoderPtr decoder, int p0, bool& end) {
  const int p1 = record.BoundaryStack.TopParent();
  message::Attachment& att = record.CreateAttachmentPart(decoder->Headers.Entries());
  DecoderPtr next;
  try {
    message::AttachmentWriting writing(att);
    next = decoder->ReadPartBody(writing.Stream(), end);
    if (decoder->Failure) std::rethrow_exception(decoder->Failure);
    att.ParentPart = ParentOf(decoder->Headers.Value("Content-Type"), p0, p1);
    FillAttachmentFields(att, PartValues(record, *decoder), *decoder);
    writing.Finish();
  } catch (const std::exception&) {
    // A part that cannot be decoded is dropped with its file; reading goes on.
    record.MessageParts.Remove(att);
  }
  return next;
}

}  // namespace qf::message_file
