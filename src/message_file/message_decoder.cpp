/*
 * Keeps what part decoders share whatever the body format: the header fields of a part and the
 * choice between text and attachment. A decoder calls ApplyKindAndName once it knows the content
 * type and disposition.
 */
#include "message_file/message_decoder.h"

#include "message/message_part.h"
#include "platform/text.h"

namespace qf::message_file {

void PartHeaders::Continue(std::string_view text) {
  // A continuation with no field before it is dropped; back() on an empty vector would be
  // undefined.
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

void MessageDecoder::ApplyKindAndName(std::string_view content_type, std::string_view disposition, bool in_digest) {
  const std::size_t semicolon = disposition.find(';');
  const std::string_view disposition_type = platform::Trim(disposition.substr(0, semicolon));
  Filename = message::PartFileName(content_type, disposition);
  const std::string media = message::PartMediaType(content_type, in_digest);
  const bool textual = platform::StartsWithNoCase(media, "text/") || platform::StartsWithNoCase(media, "multipart/");
  // Only the word before ";" decides: text/plain with "attachment; filename=a.txt" becomes
  // pkAttachment, with "inline" it stays pkText.
  PartKind = textual && !platform::EqualsNoCase(disposition_type, "attachment") ? pkText : pkAttachment;
}

}  // namespace qf::message_file
