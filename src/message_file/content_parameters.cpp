/*
 * Rewrites MIME header values as text, without building them anew from their parsed form. A
 * parameter is cut out at the positions the parser reports, so what surrounds it keeps its
 * received spelling; new values are quoted or percent-encoded. WithCharset relies on
 * RemoveParameter, and ExtendedParameter hands printable ASCII to QuotedParameter. The functions
 * share no state.
 */
#include "message_file/content_parameters.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "message/header_interpretation.h"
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
  // Cutting the last parameter leaves the ";" that stood before it: "text/plain; charset=x" has
  // become "text/plain; " here, and the steps below make it "text/plain".
  if (!last_removed) return result;
  result = std::string(platform::Trim(result));
  if (!result.empty() && result.back() == ';') result.pop_back();
  return std::string(platform::TrimRight(result));  // "text/plain ;" must not leave a blank behind
}

std::string WithCharset(const std::string& type, const std::string& charset, std::string_view separator) {
  // An empty charset means nothing to set, so a charset already in the type stays.
  if (charset.empty() || platform::EqualsNoCase(message::CharsetFromContentType(type), charset)) return type;
  return RemoveParameter(type, "charset") + std::string(separator) + "charset=\"" + charset + "\"";
}

std::string QuotedParameter(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

constexpr std::size_t kContinuationBytes = 60;  // of encoded value per line

// True for what RFC 2231 lets stand unencoded in an extended value.
bool IsAttributeChar(unsigned char c) {
  // "%", "'" and "*" are left out because they have a meaning of their own in the extended syntax
  // and must be encoded.
  return std::isalnum(c) != 0 || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsPrintableAscii(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

std::string ExtendedParameter(std::string_view name, std::string_view value, std::string_view fold) {
  if (IsPrintableAscii(value)) return std::string(name) + "=" + QuotedParameter(value);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> pieces(1, "UTF-8''");
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    std::string encoded = IsAttributeChar(byte) ? std::string(1, c) : std::string{'%', kHex[byte >> 4], kHex[byte & 15]};
    // The test comes before appending, so a "%XX" is never split between lines. The 7 characters
    // of "UTF-8''" count too: 17 encoded bytes make 7 + 51 = 58, and an 18th would make 61, so it
    // opens the next piece.
    if (pieces.back().size() + encoded.size() > kContinuationBytes) pieces.emplace_back();
    pieces.back() += encoded;
  }
  // A value that fits in one piece takes no section number.
  if (pieces.size() == 1) return std::string(name) + "*=" + pieces.front();
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text.append(";").append(fold);
    text.append(name).append("*").append(std::to_string(i)).append("*=").append(pieces[i]);
  }
  return text;
}

std::string FullContentType(const message::MessagePart& part) {
  const std::string header = part.Headers.HeaderValue("Content-Type");
  const std::string_view media = platform::Trim(std::string_view(header).substr(0, header.find(';')));
  if (!part.ContentType.empty() && platform::EqualsNoCase(media, part.ContentType)) return header;
  return part.ContentType;
}

}  // namespace qf::message_file
