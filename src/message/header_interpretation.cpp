#include "message/header_interpretation.h"

#include "message/encoded_words.h"
#include "message/internet_date.h"
#include "message/mime_parameters.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::message {
namespace {

using platform::Trim;

// The text between a leading double quote and the next one (or the end);
// otherwise the text up to the next ";".
std::string_view ParameterText(std::string_view rest) {
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return rest.substr(0, rest.find('"'));
  }
  return rest.substr(0, rest.find(';'));
}

}  // namespace

std::string CharsetFromContentType(std::string_view value) {
  // An RFC 2231 form (charset*=us-ascii'en'utf-8) names it as well as a plain one.
  if (const auto extended = MimeParameterValue(value, "charset"); extended && extended->extended) {
    return platform::UpperCase(extended->text);
  }
  const std::string upper = platform::UpperCase(value);
  const std::size_t at = upper.find("CHARSET=");
  if (at == std::string::npos) return {};
  return std::string(ParameterText(std::string_view(upper).substr(at + 8)));
}

std::string BoundaryFromContentType(std::string_view value) {
  if (const auto extended = MimeParameterValue(value, "boundary"); extended && extended->extended) {
    return extended->text;  // boundary*=charset'language'value (RFC 2231)
  }
  const std::size_t at = platform::FindNoCase(value, "BOUNDARY");
  if (at == std::string_view::npos) return {};
  std::string_view rest = Trim(value.substr(at + 8));
  if (!rest.empty() && rest.front() == '=') rest = Trim(rest.substr(1));
  return std::string(ParameterText(rest));
}

MessagePriority PriorityFromText(std::string_view value) {
  const std::string lower = platform::LowerCase(value);
  if (lower.find("urgent") != std::string::npos) return mpHigh;
  if (lower.find("non-priority") != std::string::npos) return mpLow;
  const std::string_view trimmed = Trim(value);
  int number = 3;
  try {
    number = platform::StrToInt(trimmed.substr(0, trimmed.find(' ')));
  } catch (const platform::ConvertError&) {
  }
  return static_cast<MessagePriority>(static_cast<std::uint8_t>(number - 1));
}

// An address list is split first and its display names decoded after (RFC
// 2047 5): an encoded comma ("Doe=2C J") is part of a name, not a separator.
void ParseAddressHeader(EmailAddressList& list, std::string_view value) {
  list.ParseAddresses(value);
  for (std::size_t i = 0; i < list.Count(); ++i) list[i].Name = DecodeHeaderText(list[i].Name);
}

void SplitNewsgroups(std::vector<std::string>& list, std::string_view value) {
  list.clear();
  std::size_t start = 0;
  int quotes = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '"') ++quotes;
    if (i == value.size() || (value[i] == ',' && quotes != 1)) {
      const std::string_view item = Trim(value.substr(start, i - start));
      if (!item.empty()) list.emplace_back(item);
      start = i + 1;
      quotes = 0;
    }
  }
}

void Message::InterpretHeaders() {
  const auto v = [this](std::string_view name) { return Headers.HeaderValue(name); };
  const std::string content_type = v("Content-Type");
  ContentType = content_type.empty() ? "text/plain" : std::string(Trim(content_type.substr(0, content_type.find(';'))));
  CharSet = CharsetFromContentType(content_type);
  ContentTransferEncoding = mime::TransferEncoding::Parse(v("Content-Transfer-Encoding"));
  ContentDisposition = v("Content-Disposition");
  Subject = DecodeHeaderText(v("Subject"));
  ParseAddressHeader(FromList, v("From"));
  SetMessageId(v("Message-Id"));
  SplitNewsgroups(NewsGroups, v("Newsgroups"));
  ParseAddressHeader(Recipients, v("To"));
  ParseAddressHeader(CCList, v("Cc"));
  ParseAddressHeader(BccList, v("Bcc"));
  Organization = DecodeHeaderText(v("Organization"));  // written encoded again
  ReceiptRecipient.SetText(v("Disposition-Notification-To"));
  if (ReceiptRecipient.Text().empty()) ReceiptRecipient.SetText(v("Return-Receipt-To"));
  References = v("References");
  ParseAddressHeader(ReplyTo, v("Reply-To"));
  Date = ParseInternetDate(v("Date"));
  Sender.SetText(v("Sender"));
  const std::string priority = v("Priority");
  Priority = PriorityFromText(priority.empty() ? v("X-Priority") : priority);
  const std::string boundary = BoundaryFromContentType(content_type);
  if (!boundary.empty()) BoundaryStack.Push(boundary, -1);
  // A body that declares a non-text type in a transfer encoding is MIME even
  // without MIME-Version (an image sent base64 as the whole message): read as
  // plain text it would be written back as something else.
  const bool coded_non_text = !content_type.empty() && !platform::StartsWithNoCase(ContentType, "text/") &&
                              !platform::StartsWithNoCase(ContentType, "multipart/") && !ContentTransferEncoding.Empty();
  SetEncoding(v("MIME-Version").empty() && !coded_non_text ? MessageEncoding::mePlainText : MessageEncoding::meMIME);
  ReceivedFields = {Subject,  Organization, References, FromList,   Recipients, CCList,   BccList,
                    ReplyTo,  Sender,       ReceiptRecipient,       NewsGroups, Date,     static_cast<int>(Priority)};
}

}  // namespace qf::message
