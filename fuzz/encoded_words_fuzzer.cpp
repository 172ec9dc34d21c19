// Header text with encoded words in any charset: decoding ASCII header text
// (raw 8-bit bytes pass unchanged by design) always gives valid UTF-8, and
// encoding that text again and decoding it works too.
#include <cstdlib>

#include "fuzz_input.h"
#include "message/encoded_words.h"
#include "platform/utf8.h"

namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!qf::platform::NextUtf8(text, at, cp)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  std::string_view text = fuzz::Text(data, size);
  const unsigned selector = fuzz::TakeSelector(text);
  const std::string decoded = message::DecodeHeaderText(text);
  if (!IsAscii(text)) return 0;
  if (!IsValidUtf8(decoded)) std::abort();
  const char letter = (selector & 1) ? 'B' : 'Q';
  const char* charset = (selector & 2) ? "UTF-8" : "ISO-8859-1";
  if (!IsValidUtf8(message::DecodeHeaderText(message::EncodeHeaderText(decoded, "", letter, charset)))) std::abort();
  return 0;
}
