#include "message_file/content_parameters.h"

#include "platform/text.h"

namespace qf::message_file {

std::string RemoveParameter(std::string_view value, std::string_view name) {
  const std::size_t at = platform::FindNoCase(value, name);
  if (at == std::string_view::npos) return std::string(value);
  std::string result(value.substr(0, at));
  bool quoted = false;
  for (std::size_t i = at; i < value.size(); ++i) {
    if (value[i] == '"') quoted = !quoted;
    if (value[i] == ';' && !quoted) return result.append(value.substr(i + 1));
  }
  result = std::string(platform::Trim(result));
  if (!result.empty() && result.back() == ';') result.pop_back();
  return std::string(platform::TrimRight(result));  // "text/plain ;" must not leave a blank behind
}

std::string FullContentType(const message::MessagePart& part) {
  const std::string header = part.Headers.HeaderValue("Content-Type");
  const std::string_view media = platform::Trim(std::string_view(header).substr(0, header.find(';')));
  if (!part.ContentType.empty() && platform::EqualsNoCase(media, part.ContentType)) return header;
  return part.ContentType;
}

}  // namespace qf::message_file
