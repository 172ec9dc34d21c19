#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>

#include "platform/utf8.h"

namespace qf::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// An open conversion, closed with the object.
class Converter {
 public:
  Converter(std::string_view from, std::string_view to)
      : handle_(::iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
  ~Converter() {
    if (Ok()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `input`; on a bad sequence either fails or, with
  // `replace`, writes U+FFFD (when converting to UTF-8) and skips one byte.
  bool Run(std::string_view input, std::string& output, bool replace) {
    output.clear();
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[4096];
    while (in_left > 0) {
      char* out = buffer;
      std::size_t out_left = sizeof buffer;
      const std::size_t rc = ::iconv(handle_, &in, &in_left, &out, &out_left);
      const int error = errno;
      output.append(buffer, static_cast<std::size_t>(out - buffer));
      if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
      if (!replace) return false;
      output.append(kReplacement);
      if (error != EILSEQ) break;  // an incomplete sequence at the end
      ++in;
      --in_left;
    }
    // Return to the initial shift state.
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    ::iconv(handle_, nullptr, nullptr, &out, &out_left);
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

}  // namespace

bool ConvertCharset(std::string_view from, std::string_view to, std::string_view input, std::string& output) {
  Converter converter(from, to);
  return converter.Ok() && converter.Run(input, output, false);
}

bool DecodeToUtf8(std::string_view charset, std::string_view input, std::string& output) {
  Converter converter(charset, "UTF-8");
  return converter.Ok() && converter.Run(input, output, true);
}

bool CharsetKnown(std::string_view charset) { return Converter(charset, "UTF-8").Ok(); }

bool IsValidUtf8(std::string_view text) {
  char32_t cp;
  for (std::size_t at = 0; at < text.size();) {
    if (!NextUtf8(text, at, cp)) return false;
  }
  return true;
}

}  // namespace qf::platform
