#include "message_file/build_headers.h"

#include "message/encoded_words.h"
#include "message/internet_date.h"
#include "message_file/content_parameters.h"
#include "message_file/mime_boundary_strings.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {

using Kind = mime::TransferEncodingKind;

using message::Message;
using message::MessageEncoding;
using platform::EqualsNoCase;

// Newsgroups items joined by ","; an item holding a blank, a comma or a double
// quote is put in double quotes.
std::string CommaText(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ',';
    if (item.find_first_of(" ,\"") == std::string::npos) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void SettleEncodings(Message& record) {
  if (record.Encoding() == MessageEncoding::meDefault) {
    record.SetEncoding(record.MessageParts.Count() > 0 ? MessageEncoding::meMIME : MessageEncoding::mePlainText);
  }
  // A multipart body read without MIME-Version is still MIME: written as plain
  // text it would lose its boundary and could no longer be read.
  if (record.Encoding() == MessageEncoding::mePlainText && platform::StartsWithNoCase(record.ContentType, "multipart/")) {
    record.SetEncoding(MessageEncoding::meMIME);
  }
  const bool mime = record.Encoding() == MessageEncoding::meMIME;
  for (std::size_t i = 0; i < record.MessageParts.Count(); ++i) {
    mime::TransferEncoding& transfer = record.MessageParts[i].ContentTransfer;
    if (transfer.Empty()) continue;
    // Parts go in what the writer can encode: MIME codings in a MIME message,
    // uuencoded or xxencoded blocks in a plain one.
    const bool writable = mime ? transfer.IsIdentity() || transfer.IsCoded() || transfer == Kind::kBinHex
                               : transfer == Kind::kUUEncode || transfer == Kind::kXXEncode;
    if (!writable) transfer = mime ? Kind::kBase64 : Kind::kUUEncode;
  }
  // A body of parts is no single coded text.
  if (record.MessageParts.Count() > 0 && !record.ContentTransferEncoding.IsIdentity()) {
    record.ContentTransferEncoding = {};
  }
}

void ChooseContentType(Message& record) {
  if (!record.ContentType.empty()) return;
  record.MessageParts.TallyParts();
  const bool attachments = record.MessageParts.AttachmentTotal > 0;
  if (record.MessageParts.TextPartTotal > 1) {
    record.ContentType = attachments ? "multipart/mixed" : "multipart/alternative";
  } else {
    record.ContentType = attachments ? "multipart/mixed" : "text/plain";
  }
}

// The message's Content-Type with the parameters it was received with, less
// the charset and boundary, which are written anew.
std::string TopContentType(const Message& record) {
  const std::string header = record.Headers.HeaderValue("Content-Type");
  const std::string_view media = platform::Trim(std::string_view(header).substr(0, header.find(';')));
  if (!EqualsNoCase(media, record.ContentType)) return record.ContentType;
  return RemoveParameter(RemoveParameter(header, "boundary"), "charset");
}

// The Date as the record holds it. Nothing is made up for a message that was
// received: one without a Date is written without one, and a Date that could
// not be read stays as received. Only a message composed here (nothing
// received) is dated now when it has no date.
void SetDateHeader(const Message& record, message::HeaderList& h) {
  std::string received_date = record.Headers.HeaderValue("Date");
  const bool composed = record.Headers.Lines.empty();
  if (!received_date.empty() && message::ParseDateTimeText(received_date) == 0) return;
  if (record.UseNowForDate() && !composed) return;
  h.SetHeader("Date", message::FormatInternetDate(record.UseNowForDate() ? platform::Now() : record.Date, false));
}

// Sets a header that the writer builds anew from the record, unless that would
// lose what was received: when the received value is there but the record
// holds nothing of it (it could not be decoded), or when the new text does
// not decode back to the record's value, the received line stays as it was.
void SetRegenerated(const Message& record, message::HeaderList& h, std::string_view name, const std::string& encoded,
                    const std::string* decoded = nullptr) {
  const std::string received = record.Headers.HeaderValue(name);
  if (!platform::Trim(received).empty()) {
    if (platform::Trim(encoded).empty()) return;
    std::string unfolded = encoded;  // as a reader sees it: folds undone
    std::erase(unfolded, '\r');
    std::erase(unfolded, '\n');
    if (decoded != nullptr && message::DecodeHeaderText(unfolded) != *decoded) return;
  }
  h.SetHeader(name, encoded);
}

void SetMimeContentHeaders(Message& record, message::HeaderList& h, const std::string& boundary) {
  if (record.OnePartMime) {
    h.SetHeader("MIME-Version", "1.0");
    h.SetHeader("Content-Type", "");
    h.SetHeader("Content-Transfer-Encoding", "");
    h.SetHeader("Content-Disposition", "");
    return;
  }
  h.SetHeader("Content-Type", TopContentType(record));
  if (!record.CharSet.empty()) {
    h.SetHeader("Content-Type", h.HeaderValue("Content-Type") + ";\r\n\tcharset=\"" + record.CharSet + "\"");
  }
  if (record.MessageParts.Count() > 0) {
    h.SetHeader("Content-Type", h.HeaderValue("Content-Type") + "; boundary=\"" + boundary + "\"");
  }
  h.SetHeader("MIME-Version", "1.0");
  h.SetHeader("Content-Transfer-Encoding", record.ContentTransferEncoding.Text());
}

void SetPlainContentHeaders(const Message& record, message::HeaderList& h) {
  h.SetHeader("Content-Transfer-Encoding", record.ContentTransferEncoding.Text());
  // The charset stays with the text it describes.
  std::string type = record.ContentType;
  if (!type.empty() && !record.CharSet.empty()) type += "; charset=\"" + record.CharSet + "\"";
  h.SetHeader("Content-Type", type);
}

}  // namespace

void BuildHeaders(Message& record) {
  record.MessageParts.TallyParts();
  SettleEncodings(record);
  const bool mime = record.Encoding() == MessageEncoding::meMIME;
  std::string boundary;
  if (mime) {
    record.BoundaryStack.Clear();
    boundary = MIMEBoundaryStrings::NewBoundary();
    record.BoundaryStack.Push(boundary, -1);
    ChooseContentType(record);
  }
  char letter;
  std::string charset;
  record.ChooseHeaderCharset(letter, charset);
  message::HeaderList& h = record.LastGeneratedHeaders;
  h.Lines.clear();
  for (const std::string& line : record.Headers.Lines) {
    if (!line.empty()) h.Add(line);  // an empty line would end the header block early
  }
  // One part under a blank body goes as the message's own body, unless the
  // message came as a multipart: then it stays one, as it was sent.
  const bool received_multipart =
      platform::StartsWithNoCase(platform::TrimLeft(record.Headers.HeaderValue("Content-Type")), "multipart/");
  record.OnePartMime = mime && record.MessageParts.Count() == 1 && record.IsBodyBlank() && !received_multipart;

  // A sender without a display name keeps having none: the file is a copy of
  // the message, not a new one.
  SetRegenerated(record, h, "From", message::EncodeAddressList(record.FromList, letter, charset, false));
  SetRegenerated(record, h, "Subject", message::EncodeHeaderText(record.Subject, "", letter, charset), &record.Subject);
  SetRegenerated(record, h, "To", message::EncodeAddressList(record.Recipients, letter, charset, false));
  SetRegenerated(record, h, "Cc", message::EncodeAddressList(record.CCList, letter, charset, false));
  h.SetHeader("Bcc", record.SavingToFile ? message::EncodeAddressList(record.BccList, letter, charset, false) : "");
  h.SetHeader("Newsgroups", CommaText(record.NewsGroups));
  if (mime) {
    SetMimeContentHeaders(record, h, boundary);
  } else {
    SetPlainContentHeaders(record, h);
  }
  SetRegenerated(record, h, "Sender", record.Sender.Text());
  SetRegenerated(record, h, "Reply-To", message::EncodeAddressList(record.ReplyTo, letter, charset, false));
  SetRegenerated(record, h, "Organization", message::EncodeHeaderText(record.Organization, "", letter, charset),
                 &record.Organization);
  SetRegenerated(record, h, "Disposition-Notification-To",
                 message::EncodeAddressItem(record.ReceiptRecipient, letter, charset, false));
  h.SetHeader("References", record.References);
  SetDateHeader(record, h);
  if (record.Priority != message::mpNormal) {
    h.SetHeader("X-Priority", std::to_string(static_cast<int>(record.Priority) + 1));
  } else if (const int at = h.IndexOfHeader("X-Priority"); at >= 0) {
    h.DropContinuations(static_cast<std::size_t>(at));
    h.Lines.erase(h.Lines.begin() + at);
  }
  for (const std::string& line : record.ExtraHeaders.Lines) h.Add(line);
  if (!record.InReplyTo().empty()) h.SetHeader("In-Reply-To", record.InReplyTo());
}

}  // namespace qf::message_file
