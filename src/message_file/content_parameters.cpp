#include "message_file/content_parameters.h"

#include "message/mime_parameters.h"
#include "platform/text.h"

namespace qf::message_file {

std::string RemoveParameter(std::string_view value, std::string_view name) {
  std::string result(value);
  const std::vector<message::MimeParameter> parameters = message::ParseMimeParameters(value);
  bool last_removed = false;
  // From the last to the first, so that the positions of the others stay.
  for (auto p = parameters.rbegin(); p != parameters.rend(); ++p) {
    if (!message::IsParameterNamed(p->name, name)) continue;
    if (p->end < result.size()) {
      result.erase(p->start, p->end + 1 - p->start);  // the parameter and the ";" after it
    } else {
      result.erase(p->start);
      last_removed = true;
    }
  }
  if (!last_removed) return result;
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
