// MessageWriter: writing a record as a message file.
#include <cstdio>
#include <cstring>

#include "message/encoded_words.h"
#include "message/header_interpretation.h"
#include "message/message_part.h"
#include "message_file/build_headers.h"
#include "message_file/content_parameters.h"
#include "message_file/dot_stuffing_stream.h"
#include "message_file/message_writer.h"
#include "message_file/mime_boundary_strings.h"
#include "mime/binhex.h"
#include "mime/message_encoder.h"
#include "mime/quoted_printable.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/scope_guard.h"
#include "platform/text.h"

namespace qf::message_file {

// What the bytes of an attachment hold, as far as choosing how to write them goes.
struct DataTraits {
  bool empty = true;
  bool eight_bit = false;
  bool lone_line_end = false;  // a CR or LF that is not part of a CR LF pair
  bool ends_with_crlf = false;
};

namespace {

using message::Attachment;
using message::Message;
using message::MessageEncoding;
using message::TextPart;
using platform::EqualsNoCase;

constexpr std::string_view kPreambleText = "This is a multi-part message in MIME format";
constexpr std::string_view kParameterIndent = "        ";

using Kind = mime::TransferEncodingKind;

// True when the bytes go out as they are: no base64, quoted-printable or BinHex.
bool KeepsBytes(const mime::TransferEncoding& transfer) {
  return !transfer.IsCoded() && transfer != Kind::kBinHex;
}

DataTraits ScanData(Attachment& att) {
  DataTraits traits;
  message::AttachmentReading data(att);
  std::string scratch;
  char previous = '\0';
  bool pending_cr = false;  // a CR whose LF may start the next block
  for (;;) {
    const std::string_view block = data.Stream().ReadView(1 << 16, scratch);
    if (block.empty()) break;
    traits.empty = false;
    for (char c : block) {
      if (pending_cr && c != '\n') traits.lone_line_end = true;
      if (c == '\n' && !pending_cr) traits.lone_line_end = true;
      pending_cr = c == '\r';
      traits.eight_bit |= static_cast<unsigned char>(c) >= 0x80;
      traits.ends_with_crlf = previous == '\r' && c == '\n';
      previous = c;
    }
  }
  if (pending_cr) traits.lone_line_end = true;
  return traits;
}

// True when the data goes as lines or quoted-printable lines, which need a look
// at the bytes first; base64 and BinHex take any bytes.
bool GoesAsLines(const Attachment& att) {
  const mime::TransferEncoding& transfer = att.ContentTransfer;
  if (platform::StartsWithNoCase(att.ContentType, "message/")) return KeepsBytes(transfer);
  return !transfer.Empty() && transfer != Kind::kBase64 && transfer != Kind::kBinHex;
}

// Keeps every byte of the data: text with a lone CR or LF cannot go as lines,
// and a forwarded message must not be base64 (RFC 2046 5.2.1).
void ChooseSafeTransfer(Attachment& att, const DataTraits& traits) {
  const bool message_type = platform::StartsWithNoCase(att.ContentType, "message/");
  if (att.ContentTransfer.Empty() && message_type) {
    att.ContentTransfer = traits.lone_line_end ? Kind::kBinary : traits.eight_bit ? Kind::k8Bit : Kind::k7Bit;
    return;
  }
  if (!att.ContentTransfer.Empty() && KeepsBytes(att.ContentTransfer) && att.ContentTransfer != Kind::kBinary &&
      traits.lone_line_end) {
    att.ContentTransfer = message_type ? Kind::kBinary : Kind::kQuotedPrintable;
  }
}

// True when the part was read from a message whose part header lacked
// `field` (the reader keeps it, empty, among the part's header lines).
bool ReceivedWithout(const message::MessagePart& part, std::string_view field) {
  return part.Headers.IndexOfHeader(field) >= 0 && part.Headers.HeaderValue(field).empty();
}

// The Content-Type a part came with when it names no media type ("<html>"),
// which is kept as received; empty when it names one (or none came).
std::string UnreadableReceivedType(const message::MessagePart& part) {
  std::string received = part.Headers.HeaderValue("Content-Type");
  return received.empty() || message::NamesMediaType(received) ? std::string() : received;
}

}  // namespace

void WriteToStream(Message& record, platform::OutputStream& stream, bool headers_only, FileForm form) {
  MessageWriter(stream, form).WriteMessage(record, headers_only);
  if (!headers_only && form == FileForm::kMessageFile) stream.Write(".\r\n", 3);
}

void WriteToFile(Message& record, const std::string& path, bool headers_only, FileForm form) {
  platform::FileStream file(path, platform::FileStream::Mode::kCreate);
  // A message file cut off midway would pass for a whole one.
  const platform::ScopeFail remove_partial([&] { std::remove(path.c_str()); });
  record.SavingToFile = true;
  const platform::ScopeExit saved([&] { record.SavingToFile = false; });
  WriteToStream(record, file, headers_only, form);
  file.Close();
}

void MessageWriter::Line(std::string_view text) {
  target_.Write(text);
  target_.Write("\r\n", 2);
}

void MessageWriter::DotLine(std::string_view line) {
  if (Stuffing() && !line.empty() && line.front() == '.') target_.Write(".", 1);
  Line(line);
}

void MessageWriter::WriteMessage(Message& record, bool headers_only) {
  if (record.NoEncode) {
    for (const std::string& line : record.Headers.Lines) Line(line);
    Line("");
    if (!headers_only) {
      for (const std::string& line : record.Body) DotLine(line);
    }
    return;
  }
  WriteHeaderBlock(record);
  if (!headers_only) WriteBodyBlock(record);
}

void MessageWriter::WriteHeaderBlock(Message& record) {
  BuildHeaders(record, boundaries_);
  for (const std::string& line : record.LastGeneratedHeaders.Lines) Line(line);
}

void MessageWriter::WriteBodyBlock(Message& record) {
  record.ChooseHeaderCharset(letter_, charset_);
  const bool whole_body_encoded = !record.OnePartMime && record.ContentTransferEncoding.IsCoded();
  if (whole_body_encoded) {
    WriteWholeBodyEncoded(record);
  } else if (record.Encoding() == MessageEncoding::mePlainText) {
    WritePlainLayout(record);
  } else {
    WriteMimeLayout(record);
  }
}

void MessageWriter::WriteWholeBodyEncoded(Message& record) {
  if (record.MessageParts.Count() > 0) {
    throw platform::Error("Message parts cannot be used in a message which has a ContentTransferEncoding value.");
  }
  Line("");
  WriteEncodedLines(record.Body, record.ContentTransferEncoding);
}

void MessageWriter::WriteEncodedLines(const std::vector<std::string>& lines, const mime::TransferEncoding& transfer) {
  // The text in one piece, so that empty lines and lines whose coded form
  // fills a whole line keep their line ends.
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  platform::ViewStream source(text);
  DotStuffingStream out(target_, Stuffing());
  const std::unique_ptr<mime::MessageEncoder> encoder = mime::CreateMessageEncoder(transfer.Kind());
  // Only CR LF ends a line of text; a lone CR inside one stays one ("=0D").
  if (auto* qp = dynamic_cast<mime::MessageEncoderQuotedPrintable*>(encoder.get())) qp->EscapeLoneLineEnds = true;
  encoder->EncodeAttachment(source, out);
}

void MessageWriter::WritePlainLayout(Message& record) {
  Line("");
  // Body lines are in the message's own charset already and go unchanged.
  for (const std::string& line : record.Body) DotLine(line);
  // Message-file form closes the body with an empty line, which its reader
  // takes off again; a message file as such ends with the body's own last line.
  if (Stuffing() || record.MessageParts.Count() > 0) Line("");
  for (std::size_t i = 0; i < record.MessageParts.Count(); ++i) {
    message::MessagePart& part = record.MessageParts[i];
    if (auto* text = dynamic_cast<TextPart*>(&part)) {
      Line("");
      Line("------- Start of text attachment -------");
      WriteTextPart(*text);
      Line("------- End of text attachment -------");
    } else if (auto* att = dynamic_cast<Attachment*>(&part)) {
      if (att->ContentTransfer.Empty()) {
        const std::string& preferred = record.AttachmentEncoding();
        att->ContentTransfer = preferred == "XXE" ? Kind::kXXEncode : Kind::kUUEncode;
      }
      if (att->ContentTransfer == Kind::kUUEncode || att->ContentTransfer == Kind::kXXEncode) {
        const std::unique_ptr<mime::MessageEncoder> encoder = mime::CreateMessageEncoder(att->ContentTransfer.Kind());
        encoder->Filename = att->FileName;
        encoder->PermissionCode = att->PermissionCode;
        DotStuffingStream out(target_, Stuffing());
        message::AttachmentReading data(*att);
        encoder->EncodeAttachment(data.Stream(), out);
      }
    }
    Line("");
  }
}

void MessageWriter::WriteMimeLayout(Message& record) {
  message::MIMEBoundaryStack& stack = record.BoundaryStack;
  const bool one_part = record.OnePartMime;
  const bool has_parts = record.MessageParts.Count() > 0;
  std::size_t added = record.MessageParts.Count();  // index of a part made from the body; none yet
  if (!one_part) {
    Line("");
    record.MessageParts.TallyParts();
    if (record.IsBodyBlank()) {
      // A message read with an empty preamble keeps it empty; the line is
      // for messages put together here.
      if (has_parts && record.ConvertPreamble) Line(kPreambleText);
    } else if (record.ConvertPreamble && record.MessageParts.TextPartTotal == 0 && has_parts) {
      auto& part = record.MessageParts.Add(std::make_unique<TextPart>(&record.MessageParts, record.Body));
      part.ContentType = "text/plain";
      part.ContentTransfer = Kind::k7Bit;
      Line(kPreambleText);
    } else {
      for (const std::string& line : record.Body) DotLine(line);
    }
    // Without parts the body ends here: a line more would grow it on every
    // export. An empty preamble has no line end before the first delimiter.
    if (has_parts && !(record.IsBodyBlank() && !record.ConvertPreamble)) Line("");
  }
  if (added < record.MessageParts.Count()) {
    Line("--" + stack.TopBoundary());
    WriteTextPart(dynamic_cast<TextPart&>(record.MessageParts[added]));
    Line("");
  }
  for (std::size_t i = 0; i < record.MessageParts.Count(); ++i) {
    if (i == added) continue;
    message::MessagePart& part = record.MessageParts[i];
    if (!one_part) {
      while (part.ParentPart != stack.TopParent()) {
        if (stack.Count() == 0) {
          throw platform::Error("Part " + std::to_string(i) + " names a parent part that is not an earlier multipart part.");
        }
        CloseMultipart(record);
      }
    }
    if (platform::StartsWithNoCase(part.ContentType, "multipart/") && boundaries_.Holds(static_cast<int>(i))) {
      Line("--" + stack.TopBoundary());
      WriteMultipartHeaders(part, boundaries_.Of(static_cast<int>(i)));
      stack.Push(boundaries_.Of(static_cast<int>(i)), static_cast<int>(i));
      continue;
    }
    if (!one_part) Line("--" + stack.TopBoundary());
    if (auto* text = dynamic_cast<TextPart*>(&part)) {
      WriteTextPart(*text);
      // The line end before the next boundary line; a part without a body
      // has the empty line after its headers for it.
      if (!text->Body.empty()) Line("");
    } else if (auto* att = dynamic_cast<Attachment*>(&part)) {
      WriteAttachmentPart(*att, !one_part);
    }
  }
  if (!has_parts) return;
  if (one_part) {
    stack.Clear();
    return;
  }
  while (stack.Count() > 0) CloseMultipart(record);
  // Message-file form closes the body with an empty line of its own.
  if (Stuffing()) Line("");
}

void MessageWriter::CloseMultipart(Message& record) {
  message::MIMEBoundaryStack& stack = record.BoundaryStack;
  const int part = stack.TopParent();
  Line("--" + stack.TopBoundary() + "--");
  const std::vector<std::string>& epilogue =
      part < 0 ? record.Epilogue : record.MessageParts[static_cast<std::size_t>(part)].Epilogue;
  for (const std::string& line : epilogue) DotLine(line);
  stack.Pop();
}

void MessageWriter::WriteMultipartHeaders(const message::MessagePart& part, const std::string& boundary) {
  // Parameters such as the type of multipart/related stay; the received value
  // as it was when it names the same boundary.
  const std::string type = FullContentType(part);
  if (message::BoundaryFromContentType(type) == boundary) {
    Line("Content-Type: " + type);
  } else {
    // On one line, as a reader gives the value back: written again, it stays.
    Line("Content-Type: " + RemoveParameter(type, "boundary") + "; boundary=\"" + boundary + "\"");
  }
  WritePartIdentity(part);
}

void MessageWriter::WritePartIdentity(const message::MessagePart& part) {
  if (!part.ContentID().empty()) Line("Content-ID: " + part.ContentID());
  if (!part.ContentLocation().empty()) Line("Content-Location: " + part.ContentLocation());
  if (!part.ContentDescription().empty()) Line("Content-Description: " + part.ContentDescription());
  for (const std::string& line : part.ExtraHeaders.Lines) Line(line);
  Line("");
}

void MessageWriter::WriteTextPart(TextPart& part) {
  // A part that came without a type, or without a transfer encoding and
  // with lines that need none, keeps that absence: its defaults (US-ASCII
  // plain text, 7bit) say what it is.
  const bool typed = !ReceivedWithout(part, "Content-Type");
  const bool as_received = ReceivedWithout(part, "Content-Transfer-Encoding") && !part.NeedsEncoding();
  if (part.ContentType.empty()) part.ContentType = "text/plain";
  if (typed) {
    const std::string unreadable = UnreadableReceivedType(part);
    Line("Content-Type: " + (unreadable.empty() ? WithCharset(FullContentType(part), part.CharSet, " ; ") : unreadable));
  }
  if (as_received) {
    part.ContentTransfer = Kind::k7Bit;
  } else {
    if (part.ContentTransfer.Empty()) part.ContentTransfer = Kind::kQuotedPrintable;
    if (!part.ContentTransfer.IsCoded() && part.NeedsEncoding()) part.ContentTransfer = Kind::k8Bit;
    Line("Content-Transfer-Encoding: " + part.ContentTransfer.Text());
  }
  WritePartIdentity(part);
  if (part.ContentTransfer.IsCoded()) {
    WriteEncodedLines(part.Body, part.ContentTransfer);
  } else {
    for (const std::string& line : part.Body) DotLine(line);
  }
}

void MessageWriter::WriteAttachmentPart(Attachment& att, bool boundary_follows) {
  const DataTraits traits = GoesAsLines(att) ? ScanData(att) : DataTraits{};
  ChooseSafeTransfer(att, traits);
  if (att.ContentTransfer.Empty()) att.ContentTransfer = Kind::kBase64;
  if (att.ContentType.empty()) {
    att.ContentType = att.ContentTransfer == Kind::kBase64 ? "application/octet-stream" : "text/plain";
  }
  WriteAttachmentHeaders(att);
  WriteAttachmentData(att, traits, boundary_follows);
}

void MessageWriter::WriteAttachmentHeaders(Attachment& att) {
  const std::string file_name = att.FileName.substr(att.FileName.find_last_of("/\\") + 1);
  // Encoded words on one line: a fold inside the quotes reads back as a blank.
  std::string encoded = message::EncodeHeaderText(file_name, "", letter_, charset_);
  std::erase(encoded, '\r');
  std::erase(encoded, '\n');
  const std::string name = QuotedParameter(encoded);
  if (att.ContentTransfer == Kind::kBinHex) {
    att.ContentType = "application/mac-binhex40";
    std::string line = "Content-Type: " + att.ContentType + ";";
    if (!att.CharSet.empty()) line += " charset=\"" + att.CharSet + "\";";
    Line(line);
    Line(std::string(kParameterIndent) + "name=" + name);
    // A received disposition stays, its file name following the part's.
    std::string disposition = att.Headers.HeaderValue("Content-Disposition");
    if (!disposition.empty()) {
      if (message::PartFileName("", disposition) != att.FileName && !file_name.empty()) {
        disposition = RemoveParameter(disposition, "filename") + "; " + ExtendedParameter("filename", file_name, " ");
      }
      Line("Content-Disposition: " + disposition);
    }
    WritePartIdentity(att);
    return;
  }
  std::string type = WithCharset(FullContentType(att), att.CharSet, "; ");
  std::string disposition = att.Headers.HeaderValue("Content-Disposition");
  // The name parameters as received, in the form they came in, while they
  // still name the part's file; a new name goes as an encoded word in name=
  // for older readers and in RFC 2231 form in filename=.
  if (message::PartFileName(type, disposition) != att.FileName) {
    type = RemoveParameter(type, "name");
    disposition = disposition.empty() ? "attachment" : RemoveParameter(disposition, "filename");
    // On one line each, as a reader gives the values back: written again, they stay.
    if (!file_name.empty()) {
      type += "; name=" + name;
      disposition += "; " + ExtendedParameter("filename", file_name, " ");
    }
  } else if (disposition.empty() && att.Headers.Lines.empty()) {
    disposition = "attachment";  // made here, not received
  }
  Line("Content-Type: " + type);
  Line("Content-Transfer-Encoding: " + att.ContentTransfer.Text());
  if (!disposition.empty()) Line("Content-Disposition: " + disposition);
  WritePartIdentity(att);
}

void MessageWriter::WriteAttachmentData(Attachment& att, const DataTraits& traits, bool boundary_follows) {
  // The line end before a boundary belongs to the boundary: data that ends
  // with one of its own gets one more.
  const bool ends_with_crlf_before_boundary = boundary_follows && traits.ends_with_crlf;
  const mime::TransferEncoding& transfer = att.ContentTransfer;
  DotStuffingStream out(target_, Stuffing());
  message::AttachmentReading reading(att);
  platform::Stream& data = reading.Stream();
  if (const std::unique_ptr<mime::MessageEncoder> encoder = mime::CreateMessageEncoder(transfer.Kind())) {
    encoder->Filename = att.FileName;
    if (auto* qp = dynamic_cast<mime::MessageEncoderQuotedPrintable*>(encoder.get())) {
      qp->EscapeLoneLineEnds = true;  // attachment bytes, not lines of text
    }
    encoder->EncodeAttachment(data, out);
    // Base64 ends without a line end and BinHex with one of its own, which
    // the boundary takes; quoted-printable data keeps its own.
    const bool line_end = transfer == Kind::kQuotedPrintable ? ends_with_crlf_before_boundary
                                                             : transfer != Kind::kBinHex;
    if (line_end) Line("");
  } else {
    // Lines end at CR LF (a binary part may hold lone CRs and LFs inside them).
    std::string scratch;
    for (;;) {
      const std::string_view block = data.ReadView(1 << 16, scratch);
      if (block.empty()) break;
      out.Write(block.data(), block.size());
    }
    if (!traits.empty && !traits.ends_with_crlf) Line("");  // a last line without a line end gets one
    if (ends_with_crlf_before_boundary) Line("");
  }
}

}  // namespace qf::message_file
