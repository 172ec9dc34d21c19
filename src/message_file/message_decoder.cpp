#include "message_file/message_decoder.h"

#include "message/encoded_words.h"
#include "message/mime_parameters.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {

// Only what follows the last "/" or "\", with characters that no file name may
// hold replaced by "_".
std::string SafeFileName(std::string name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace

void PartHeaders::Continue(std::string_view text) {
  if (fields_.empty()) return;
  fields_.back().second.append(" ").append(text);
}

std::string PartHeaders::Value(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (platform::EqualsNoCase(field, name)) return value;
  }
  return {};
}

std::vector<std::string> PartHeaders::Entries() const {
  std::vector<std::string> entries;
  entries.reserve(fields_.size());
  for (const auto& [field, value] : fields_) entries.push_back(field + "=" + value);
  return entries;
}

MessageDecoder::~MessageDecoder() = default;
MessageDecoderInfo::~MessageDecoderInfo() = default;

void MessageDecoder::ApplyKindAndName(std::string_view content_type, std::string_view disposition) {
  const std::size_t semicolon = disposition.find(';');
  const std::string_view disposition_type = platform::Trim(disposition.substr(0, semicolon));
  // filename= of the disposition, else name= of the type, in any RFC 2231 form.
  std::optional<message::MimeParameterText> name = message::MimeParameterValue(disposition, "filename");
  if (!name || name->text.empty()) name = message::MimeParameterValue(content_type, "name");
  if (!name || name->text.empty()) {
    Filename.clear();
  } else {
    Filename = SafeFileName(name->extended ? name->text : message::DecodeHeaderText(name->text));
  }
  const bool textual = platform::StartsWithNoCase(content_type, "text/") ||
                       platform::StartsWithNoCase(content_type, "multipart/");
  PartKind = textual && !platform::EqualsNoCase(disposition_type, "attachment") ? pkText : pkAttachment;
}

}  // namespace qf::message_file
