#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::message {

// One parameter of a MIME header value ("text/plain; charset=utf-8").
struct MimeParameter {
  std::string_view name;  // as written, without blanks
  std::string value;      // unquoted, backslash escapes resolved
  std::size_t start = 0;  // where the name begins in the header value
  std::size_t end = 0;    // the ";" that ends the parameter, or the value's size
};

// The parameters after the first ";" of a header value, in order. A ";" inside
// double quotes belongs to the value. Never fails.
std::vector<MimeParameter> ParseMimeParameters(std::string_view header_value);

// True when `written` is parameter `name` in one of its RFC 2231 forms too:
// "name", "name*", "name*0", "name*1*", ... (ignoring case).
bool IsParameterNamed(std::string_view written, std::string_view name);

// A parameter's value as text.
struct MimeParameterText {
  std::string text;
  bool extended = false;  // from RFC 2231 forms: already decoded to UTF-8
};

// The value of parameter `name`: the RFC 2231 forms when present
// (name*=charset'language'%XX..., continuations name*0= name*1*= ... joined in
// order, the charset converted to UTF-8), else the plain name= value as
// written (which may hold encoded words). Nothing when the parameter is absent.
std::optional<MimeParameterText> MimeParameterValue(std::string_view header_value, std::string_view name);

}  // namespace qf::message
