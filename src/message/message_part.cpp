/*
 * Implements the parts of a MIME message: header access, text bodies and attachments. The header
 * getters and setters work straight on the part's Headers lines, and text parts and attachments
 * cut the parameters off the media type they report. Attachment data moves only through streams:
 * import and export open the part's storage through AttachmentWriting or AttachmentReading and
 * copy it in blocks. A write has to end with Finish, so that an error in closing the storage
 * reaches the caller.
 */
#include "message/message_part.h"

#include "message/encoded_words.h"
#include "message/message.h"
#include "message/mime_parameters.h"
#include "message/message_parts.h"
#include "platform/file_stream.h"
#include "platform/text.h"

namespace qf::message {
namespace {

constexpr std::string_view kContentType = "Content-Type";

std::string BeforeSemicolon(std::string value) {
  // Without a semicolon find gives npos, the largest size, so min keeps the whole value.
  value.resize(std::min(value.size(), value.find(';')));
  return value;
}

// Only what follows the last "/" or "\", with characters that no file name may
// hold replaced by "_".
std::string SafeFileName(std::string name) {
  // "C:\docs\a?.txt" becomes "a?.txt" here and "a_.txt" after the loop; a name that ends in a
  // slash becomes empty.
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace

std::string PartFileName(std::string_view content_type, std::string_view disposition) {
  std::optional<MimeParameterText> name = MimeParameterValue(disposition, "filename");
  // The disposition's file name wins; an empty one counts as missing and gives way to the name in
  // the content type.
  if (!name || name->text.empty()) name = MimeParameterValue(content_type, "name");
  if (!name || name->text.empty()) return {};
  // Only a value that is not extended goes through DecodeHeaderText. SafeFileName comes last
  // because decoding can bring in slashes that were not visible before.
  return SafeFileName(name->extended ? name->text : DecodeHeaderText(name->text));
}

CanNotCreateMessagePartError::CanNotCreateMessagePartError()
    : Error("MessagePart can not be created.  Use descendant classes. ") {}

// The keyword must include its "=", since the value is taken from right behind it. A quoted value
// runs to the next quote, so it may hold a semicolon; without a closing quote it runs to the end.
// An unquoted value stops at the semicolon.
std::string ParameterValue(std::string_view header_value, std::string_view keyword) {
  const std::size_t at = platform::FindNoCase(header_value, keyword);
  if (at == std::string_view::npos) return {};
  std::string_view rest = header_value.substr(at + keyword.size());
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(rest.substr(0, rest.find(';')));
}

// Ends at the first Read that returns 0, and writes only the n bytes read, as a block may be
// shorter than the buffer.
void CopyStream(platform::Stream& from, platform::Stream& to) {
  std::string buffer(65536, '\0');
  while (std::size_t n = from.Read(buffer.data(), buffer.size())) to.Write(buffer.data(), n);
}

MessagePart::~MessagePart() = default;

void MessagePart::Assign(const MessagePart& other) {
  Headers = other.Headers;
  ExtraHeaders = other.ExtraHeaders;
}

std::string MessagePart::HeaderContentType() const { return Headers.HeaderValue(kContentType); }
std::string MessagePart::HeaderContentTransfer() const {
  return Headers.HeaderValue("Content-Transfer-Encoding");
}
std::string MessagePart::ContentID() const { return Headers.HeaderValue("Content-ID"); }
std::string MessagePart::ContentLocation() const { return Headers.HeaderValue("Content-Location"); }
std::string MessagePart::ContentDescription() const {
  return Headers.HeaderValue("Content-Description");
}
void MessagePart::SetHeaderContentType(std::string_view value) { Headers.SetHeader(kContentType, value); }
void MessagePart::SetHeaderContentTransfer(std::string_view value) {
  Headers.SetHeader("Content-Transfer-Encoding", value);
}
void MessagePart::SetContentID(std::string_view value) { Headers.SetHeader("Content-ID", value); }
void MessagePart::SetContentDescription(std::string_view value) {
  Headers.SetHeader("Content-Description", value);
}
void MessagePart::SetContentLocation(std::string_view value) {
  Headers.SetHeader("Content-Location", value);
}

bool NamesMediaType(std::string_view content_type) {
  const std::string_view media = platform::Trim(content_type.substr(0, content_type.find(';')));
  const std::size_t slash = media.find('/');
  // Text is needed on both sides of the slash: "text/plain" passes, "text", "/plain" and "text/"
  // do not.
  return slash != std::string_view::npos && slash > 0 && slash + 1 < media.size();
}

std::string PartMediaType(std::string_view content_type, bool in_digest) {
  if (NamesMediaType(content_type)) return std::string(platform::Trim(content_type.substr(0, content_type.find(';'))));
  return in_digest ? "message/rfc822" : "text/plain";
}

std::string MessagePart::DefaultContentType(std::string_view given) const {
  // A part without a collection has no message to ask, and is treated as lying outside MIME.
  const Message* message = collection_ != nullptr ? collection_->Owner() : nullptr;
  // A multipart message is read part by part even without MIME-Version, and
  // its parts take the defaults of MIME parts (a message inside a digest).
  const bool mime = message != nullptr && (message->Encoding() == MessageEncoding::meMIME ||
                                           platform::StartsWithNoCase(message->ContentType, "multipart/"));
  // Outside MIME no default is put in, so an empty type stays empty.
  if (!mime) return std::string(platform::Trim(given.substr(0, given.find(';'))));
  // A ParentPart outside the collection means that the part lies directly in the message, whose
  // own type then decides whether this is a digest.
  const std::string parent_type =
      ParentPart >= 0 && static_cast<std::size_t>(ParentPart) < collection_->Count()
          ? (*collection_)[static_cast<std::size_t>(ParentPart)].Headers.HeaderValue(kContentType)
          : message->ContentType;
  return PartMediaType(given, platform::StartsWithNoCase(platform::TrimLeft(parent_type), "multipart/digest"));
}

TextPart::TextPart(MessageParts* collection, std::vector<std::string> body)
    : MessagePart(collection), Body(std::move(body)) {}

void TextPart::Assign(const MessagePart& other) {
  MessagePart::Assign(other);
  // A part of another kind passes on only its headers, and Body stays as it was.
  if (const auto* text = dynamic_cast<const TextPart*>(&other)) Body = text->Body;
}

std::string TextPart::HeaderContentType() const {
  return BeforeSemicolon(MessagePart::HeaderContentType());
}

void TextPart::SetHeaderContentType(std::string_view value) {
  // Replaces the type but keeps the charset, which must be read before the header is overwritten.
  // The base getter is called because the one of this class cuts the parameters off. With
  // CHARSET="utf-8" present, setting "text/html" gives text/html; CHARSET="utf-8".
  const std::string charset = ParameterValue(MessagePart::HeaderContentType(), "CHARSET=");
  Headers.SetHeader(kContentType, std::string(value) + "; CHARSET=\"" + charset + "\"");
}

void TextPart::SetHeaderCharSet(std::string_view charset) {
  // The reverse case: here the getter of this class is wanted, so the old parameters go and only
  // the media type is kept.
  Headers.SetHeader(kContentType, HeaderContentType() + "; CHARSET=\"" + std::string(charset) + "\"");
}

bool TextPart::NeedsEncoding() const {
  for (const std::string& line : Body) {
    for (char c : line) {
      // Where char is signed, bytes from 128 up are negative, and the comparison would miss them
      // without the cast.
      if (static_cast<unsigned char>(c) >= 128) return true;
    }
  }
  return false;
}

void Attachment::Assign(const MessagePart& other) {
  MessagePart::Assign(other);
  // Copies the name and permissions only; the attachment's data is not copied here.
  if (const auto* attachment = dynamic_cast<const Attachment*>(&other)) {
    FileName = attachment->FileName;
    PermissionCode = attachment->PermissionCode;
  }
}

std::string Attachment::HeaderContentType() const {
  return BeforeSemicolon(MessagePart::HeaderContentType());
}

std::string Attachment::ContentDisposition() const {
  return BeforeSemicolon(Headers.HeaderValue("Content-Disposition"));
}

void Attachment::SetContentDisposition(std::string_view value) {
  Headers.SetHeader("Content-Disposition", value);
}

std::string Attachment::ContentTypeName() const {
  // Needs the base getter, as the override has already dropped everything from the semicolon on.
  return ParameterValue(MessagePart::HeaderContentType(), "NAME=");
}

void Attachment::ImportFile(const std::string& path) {
  platform::FileStream file(path, platform::FileStream::Mode::kRead);
  ImportStream(file);
}

void Attachment::ImportStream(platform::Stream& stream) {
  AttachmentWriting temp(*this);
  CopyStream(stream, temp.Stream());
  // Reached only when the whole stream was copied. If CopyStream throws, the destructor of `temp`
  // ends the temporary file instead.
  temp.Finish();
}

void Attachment::ExportFile(const std::string& path) {
  platform::FileStream file(path, platform::FileStream::Mode::kCreate);
  ExportStream(file);
  file.Close();
}

void Attachment::ExportStream(platform::Stream& stream) {
  AttachmentReading data(*this);
  CopyStream(data.Stream(), stream);
}

// May run while another exception unwinds the stack, where a second one escaping would terminate
// the program.
AttachmentWriting::~AttachmentWriting() {
  if (finished_) return;
  try {
    attachment_.EndTempFile();
  } catch (...) {
    // The error that stopped the writing is the one that counts.
  }
}

void AttachmentWriting::Finish() {
  // Set before the call, so that the destructor does not call EndTempFile again when it throws.
  finished_ = true;
  attachment_.EndTempFile();
}

}  // namespace qf::message
