#include "message_file/build_headers.h"

#include "message/encoded_words.h"
#include "message/header_interpretation.h"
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

// True when the received Content-Type still says what the record holds: the
// same media type, charset and boundary.
bool ReceivedContentTypeHolds(const Message& record, const std::string& boundary) {
  const std::string header = record.Headers.HeaderValue("Content-Type");
  const std::string_view media = platform::Trim(std::string_view(header).substr(0, header.find(';')));
  return !header.empty() && EqualsNoCase(media, record.ContentType) &&
         EqualsNoCase(message::CharsetFromContentType(header), record.CharSet) &&
         message::BoundaryFromContentType(header) == boundary;
}

// The Date: a message composed here is dated (now, when it has no date); a
// received one keeps its Date line unless the record's date was changed.
void SetDateHeader(const Message& record, message::HeaderList& h) {
  const bool composed = record.Headers.Lines.empty();
  if (!composed && record.Date == record.ReceivedFields.Date) return;
  h.SetHeader("Date", message::FormatInternetDate(record.UseNowForDate() ? platform::Now() : record.Date, false));
}

// The Content-Transfer-Encoding line as received while it names the record's.
void SetTransferHeader(const Message& record, message::HeaderList& h) {
  const std::string& now = record.ContentTransferEncoding.Text();
  if (mime::TransferEncoding::Parse(h.HeaderValue("Content-Transfer-Encoding")).Text() != now) {
    h.SetHeader("Content-Transfer-Encoding", now);
  }
}

void SetMimeContentHeaders(Message& record, message::HeaderList& h, const std::string& boundary) {
  if (record.OnePartMime) {
    h.SetHeader("MIME-Version", "1.0");
    h.SetHeader("Content-Type", "");
    h.SetHeader("Content-Transfer-Encoding", "");
    h.SetHeader("Content-Disposition", "");
    // The part's identity goes with its own fields, once.
    h.SetHeader("Content-ID", "");
    h.SetHeader("Content-Location", "");
    h.SetHeader("Content-Description", "");
    return;
  }
  const bool parts = record.MessageParts.Count() > 0;
  if (!ReceivedContentTypeHolds(record, parts ? boundary : std::string())) {
    h.SetHeader("Content-Type", TopContentType(record));
    if (!record.CharSet.empty()) {
      h.SetHeader("Content-Type", h.HeaderValue("Content-Type") + ";\r\n\tcharset=\"" + record.CharSet + "\"");
    }
    if (parts) h.SetHeader("Content-Type", h.HeaderValue("Content-Type") + "; boundary=\"" + boundary + "\"");
  }
  if (h.HeaderValue("MIME-Version").empty()) h.SetHeader("MIME-Version", "1.0");
  SetTransferHeader(record, h);
}

void SetPlainContentHeaders(const Message& record, message::HeaderList& h) {
  SetTransferHeader(record, h);
  if (ReceivedContentTypeHolds(record, {})) return;
  // The charset stays with the text it describes.
  std::string type = record.ContentType;
  if (!type.empty() && !record.CharSet.empty()) type += "; charset=\"" + record.CharSet + "\"";
  h.SetHeader("Content-Type", type);
}

// The header fields the record interprets, each written anew only where the
// record now holds another value than the received line read to (an
// unchanged one stays as received). New ones go in this order: From, Subject,
// To, Cc, Bcc, Newsgroups, the content headers, Sender, Reply-To,
// Organization, Disposition-Notification-To, References, Date, X-Priority.
class FieldHeaders {
 public:
  FieldHeaders(Message& record, message::HeaderList& h)
      : record_(record), was_(record.ReceivedFields), h_(h) {
    record.ChooseHeaderCharset(letter_, charset_);
  }
  void SetAddressing();
  void SetOthers();

 private:
  template <typename V, typename E>
  void SetChanged(std::string_view name, const V& now, const V& received, E&& encode) {
    if (!(now == received)) h_.SetHeader(name, encode());
  }
  void SetAddresses(std::string_view name, message::EmailAddressList& now, const message::EmailAddressList& received) {
    SetChanged(name, now, received, [&] { return message::EncodeAddressList(now, letter_, charset_, false); });
  }
  void SetText(std::string_view name, const std::string& now, const std::string& received) {
    SetChanged(name, now, received, [&] { return message::EncodeHeaderText(now, "", letter_, charset_); });
  }
  void SetPriority();

  Message& record_;
  const message::HeaderFields& was_;
  message::HeaderList& h_;
  char letter_;
  std::string charset_;
};

void FieldHeaders::SetAddressing() {
  SetAddresses("From", record_.FromList, was_.FromList);
  SetText("Subject", record_.Subject, was_.Subject);
  SetAddresses("To", record_.Recipients, was_.Recipients);
  SetAddresses("Cc", record_.CCList, was_.CCList);
  // Bcc is for the file only: a message that leaves for the network has none.
  if (!record_.SavingToFile) {
    h_.SetHeader("Bcc", "");
  } else {
    SetAddresses("Bcc", record_.BccList, was_.BccList);
  }
  SetChanged("Newsgroups", record_.NewsGroups, was_.NewsGroups, [&] { return CommaText(record_.NewsGroups); });
}

void FieldHeaders::SetOthers() {
  SetChanged("Sender", record_.Sender, was_.Sender, [&] { return record_.Sender.Text(); });
  SetAddresses("Reply-To", record_.ReplyTo, was_.ReplyTo);
  SetText("Organization", record_.Organization, was_.Organization);
  SetChanged("Disposition-Notification-To", record_.ReceiptRecipient, was_.ReceiptRecipient,
             [&] { return message::EncodeAddressItem(record_.ReceiptRecipient, letter_, charset_, false); });
  SetChanged("References", record_.References, was_.References, [&] { return record_.References; });
  SetDateHeader(record_, h_);
  SetPriority();
}

void FieldHeaders::SetPriority() {
  if (static_cast<int>(record_.Priority) == was_.Priority) return;
  if (record_.Priority != message::mpNormal) {
    h_.SetHeader("X-Priority", std::to_string(static_cast<int>(record_.Priority) + 1));
  } else if (const int at = h_.IndexOfHeader("X-Priority"); at >= 0) {
    h_.DropContinuations(static_cast<std::size_t>(at));
    h_.Lines.erase(h_.Lines.begin() + at);
  }
}

}  // namespace

void BuildHeaders(Message& record, BoundaryChoice& boundaries) {
  record.MessageParts.TallyParts();
  SettleEncodings(record);
  const bool mime = record.Encoding() == MessageEncoding::meMIME;
  std::string boundary;
  if (mime) {
    ChooseContentType(record);
    boundaries = BoundaryChoice(record);
    boundary = boundaries.Of(-1);
    record.BoundaryStack.Clear();
    record.BoundaryStack.Push(boundary, -1);
  }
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

  FieldHeaders fields(record, h);
  fields.SetAddressing();
  if (mime) {
    SetMimeContentHeaders(record, h, boundary);
  } else {
    SetPlainContentHeaders(record, h);
  }
  fields.SetOthers();
  for (const std::string& line : record.ExtraHeaders.Lines) h.Add(line);
  if (!record.InReplyTo().empty()) h.SetHeader("In-Reply-To", record.InReplyTo());
}

}  // namespace qf::message_file
