/*
 * Converts header bytes between a message charset and UTF-8. CoderDecode first maps the label to a
 * name iconv knows, then FindHeaderCoder searches the registered coders from last to first, and
 * the one found does the conversion; CoderEncode takes the charset name as given. Most coders hand
 * the work to iconv, while the Japanese one goes through Shift_JIS and converts between that and
 * ISO-2022-JP with its own byte arithmetic. The coders hold no state, so the shared static
 * instances serve all calls.
 */
#include "message/header_coder.h"

#include <array>

#include "platform/charset.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qf::message {
namespace {

using platform::EqualsNoCase;
using platform::StartsWithNoCase;

// The Shift_JIS form in which Japanese text is converted from and to UTF-8
// (the Windows variant keeps "\" and "~" as ASCII).
constexpr std::string_view kShiftJis = "CP932";
constexpr char kEsc = 0x1B;

// Bytes as local text: valid UTF-8 stays, anything else becomes U+FFFD.
std::string AsValidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  char32_t cp;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t start = at;
    if (platform::NextUtf8(bytes, at, cp)) {
      text.append(bytes.substr(start, at - start));
    } else {
      text.append("\xEF\xBF\xBD");
      // Stepping past the bad byte keeps the loop moving; decoding resumes at the next one.
      ++at;
    }
  }
  return text;
}

// When iconv fails, its partial output is discarded and the original bytes are read as UTF-8
// instead, so the reader still sees whatever is legible.
std::string DecodeWithIconv(std::string_view charset, std::string_view bytes) {
  std::string text;
  return platform::DecodeToUtf8(charset, bytes, text) ? text : AsValidUtf8(bytes);
}

// Labels that mail programs write for charsets iconv knows by another name.
constexpr std::pair<std::string_view, std::string_view> kCharsetAliases[] = {
    {"ks_c_5601-1987", "CP949"},      {"ks_c_5601-1989", "CP949"},   {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},            {"iso-8859-8-i", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-6-i", "ISO-8859-6"},   {"iso-8859-6-e", "ISO-8859-6"}, {"x-sjis", "CP932"},
    {"shift-jis", "CP932"},           {"sjis", "CP932"},              {"x-euc-jp", "EUC-JP"},
    {"x-euc", "EUC-JP"},              {"gb_2312-80", "GB2312"},       {"x-gbk", "GBK"},
    {"unicode-1-1-utf-7", "UTF-7"},   {"x-unicode-2-0-utf-7", "UTF-7"}, {"utf8", "UTF-8"},
    {"x-mac-roman", "MACINTOSH"},     {"x-x-big5", "BIG5"},           {"windows-874", "CP874"},
    {"x-unknown", "US-ASCII"},        {"unknown-8bit", "ISO-8859-1"},
};

// True for a name made of the characters a MIME charset label may hold; "=",
// "/" and the like, which iconv reads as the locale's own charset, are none.
bool IsCharsetLabel(std::string_view name) {
  // The allowed set has no "/", so a name with an iconv suffix such as "UTF-8//TRANSLIT" is
  // refused too.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'+-^_`{}~.:").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// JIS X 0208 codes of the full-width katakana for the half-width ones 0xA1-0xDF.
constexpr std::array<std::uint16_t, 63> kHalfWidthKatakana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};

// The half-width kana that can take a voiced sound mark: u (0xB3), ka to to (0xB6-0xC4) and ha to
// ho (0xCA-0xCE).
bool HasVoicedForm(unsigned char b) { return b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE); }

// Writes the escape only when the mode changes, so a run of two-byte characters shares a single
// one.
void EnterTwoByte(std::string& out, bool& two_byte) {
  if (two_byte) return;
  out.append({kEsc, '$', 'B'});
  two_byte = true;
}

}  // namespace

HeaderCoder::~HeaderCoder() = default;
// A coder that does not override this is passed over by FindHeaderCoder.
bool HeaderCoder::AcceptsCharset(std::string_view) const { return false; }
std::string HeaderCoder::DecodeToLocal(std::string_view, std::string_view) const { return {}; }
bool HeaderCoder::EncodeFromLocal(std::string_view, std::string_view, std::string& bytes) const {
  bytes.clear();
  return true;
}

bool HeaderCoderPlain::AcceptsCharset(std::string_view charset) const {
  // ISO-2022-JP is left out of the "ISO" prefix because it needs the Japanese coder; with this
  // test the choice does not hang on the order of those two.
  return (StartsWithNoCase(charset, "ISO") && !EqualsNoCase(charset, "ISO-2022-JP")) ||
         StartsWithNoCase(charset, "WINDOWS") || StartsWithNoCase(charset, "KOI8") ||
         StartsWithNoCase(charset, "GB2312") || EqualsNoCase(charset, "US-ASCII");
}

std::string HeaderCoderPlain::DecodeToLocal(std::string_view charset, std::string_view bytes) const {
  return DecodeWithIconv(charset, bytes);
}

bool HeaderCoderPlain::EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const {
  // Reports success, so the caller gets the UTF-8 bytes back under the unknown charset's name.
  if (!platform::CharsetKnown(charset)) {
    bytes.assign(text);
    return true;
  }
  return platform::ConvertCharset("UTF-8", charset, text, bytes);
}

bool HeaderCoder2022JP::AcceptsCharset(std::string_view charset) const {
  return EqualsNoCase(charset, "ISO-2022-JP");
}

std::string HeaderCoder2022JP::DecodeToLocal(std::string_view, std::string_view bytes) const {
  return DecodeWithIconv(kShiftJis, Iso2022JpToShiftJis(bytes));
}

// The round trip also catches what ShiftJisToIso2022Jp drops or alters without reporting it.
// Half-width katakana, for one, come back full-width, so text holding them gives false.
bool HeaderCoder2022JP::EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const {
  std::string shift_jis;
  if (!platform::ConvertCharset("UTF-8", kShiftJis, text, shift_jis)) return false;
  bytes = ShiftJisToIso2022Jp(shift_jis);
  // Shift_JIS holds characters (vendor rows, the yen sign as "\") that
  // ISO-2022-JP cannot: only text that comes back unchanged counts as held.
  return DecodeToLocal(charset, bytes) == text;
}

bool HeaderCoderUTF8::AcceptsCharset(std::string_view charset) const { return EqualsNoCase(charset, "UTF-8"); }

std::string HeaderCoderUTF8::DecodeToLocal(std::string_view, std::string_view bytes) const {
  // Unlike the iconv path, malformed bytes are not patched with U+FFFD here; the whole text is
  // given up.
  return platform::IsValidUtf8(bytes) ? std::string(bytes) : std::string();
}

bool HeaderCoderUTF8::EncodeFromLocal(std::string_view, std::string_view text, std::string& bytes) const {
  bytes.assign(text);
  return platform::IsValidUtf8(text);
}

bool HeaderCoderIconv::AcceptsCharset(std::string_view charset) const {
  return !charset.empty() && platform::CharsetKnown(charset);
}

std::string HeaderCoderIconv::DecodeToLocal(std::string_view charset, std::string_view bytes) const {
  return DecodeWithIconv(charset, bytes);
}

bool HeaderCoderIconv::EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const {
  return platform::ConvertCharset("UTF-8", charset, text, bytes);
}

const std::vector<const HeaderCoder*>& HeaderCoderList() {
  static const HeaderCoderIconv iconv_coder;
  static const HeaderCoderPlain plain;
  static const HeaderCoder2022JP japanese;
  static const HeaderCoderUTF8 utf8;
  // The order matters, as the search runs from the back: "UTF-8" is settled by the last entry,
  // while "Big5" is turned down by three coders before iconv_coder is asked. The pointers refer to
  // statics, so no caller may delete them.
  static const std::vector<const HeaderCoder*> list = {&iconv_coder, &plain, &japanese, &utf8};
  return list;
}

// Blanks around the label are trimmed and aliases match in any case, so " X-SJIS " gives "CP932".
// A label without an alias keeps its own spelling.
std::string CanonicalCharsetName(std::string_view name) {
  name = platform::Trim(name);
  if (!IsCharsetLabel(name)) return {};
  for (const auto& [alias, canonical] : kCharsetAliases) {
    if (EqualsNoCase(name, alias)) return std::string(canonical);
  }
  return std::string(name);
}

// Aliases are not resolved here; a label taken from a message has to go through
// CanonicalCharsetName first, as in CoderDecode.
const HeaderCoder* FindHeaderCoder(std::string_view charset) {
  if (!IsCharsetLabel(charset)) return nullptr;
  const auto& list = HeaderCoderList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->AcceptsCharset(charset)) return *it;
  }
  return nullptr;
}

std::string CoderDecode(std::string_view label, std::string_view bytes) {
  const std::string charset = CanonicalCharsetName(label);
  const HeaderCoder* coder = FindHeaderCoder(charset);
  return coder != nullptr ? coder->DecodeToLocal(charset, bytes) : std::string();
}

std::string CoderEncode(std::string_view charset, std::string_view text) {
  const HeaderCoder* coder = FindHeaderCoder(charset);
  std::string bytes;
  // On failure the contents of bytes are unspecified, so the original text is returned rather than
  // a partial conversion.
  if (coder == nullptr || !coder->EncodeFromLocal(charset, text, bytes)) return std::string(text);
  return bytes;
}

// Walks the bytes with a mode flag: escapes switch it and are not copied, ASCII mode copies single
// bytes, and two-byte mode consumes pairs.
std::string Iso2022JpToShiftJis(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  bool two_byte = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == kEsc) {
      // With fewer than two bytes after it, only the ESC itself is dropped and the rest is handled
      // in the current mode.
      if (i + 2 < in.size()) {
        const std::string_view pair = in.substr(i + 1, 2);
        if (pair == "$B") {
          two_byte = true;
        } else if (pair == "(B") {
          two_byte = false;
        }
        i += 2;
      }
      continue;
    }
    if (two_byte) {
      if (i + 1 >= in.size()) break;  // a lone last byte
      const auto c2 = static_cast<unsigned char>(in[++i]);
      // Two JIS rows share one lead byte, and leads jump from 0x9F to 0xE0 at row 0x5F. For 0x24
      // 0x22 the lead is (0x23 >> 1) + 0x71 = 0x82.
      out += static_cast<char>((((c - 1) >> 1) + (c < 0x5F ? 0x71 : 0xB1)) & 0xFF);
      // Odd rows take the lower trail bytes and even rows the upper ones, so 0x22 in row 0x24
      // becomes 0xA0. The extra one from 0x60 on skips 0x7F, which is no valid trail byte.
      out += static_cast<char>((c & 1) ? (c2 < 0x60 ? c2 + 0x1F : c2 + 0x20) : c2 + 0x7E);
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string ShiftJisToIso2022Jp(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 8);
  bool two_byte = false;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      // ASCII bytes must follow the escape back to ASCII, or a reader would pair them up as
      // two-byte characters.
      if (two_byte) {
        out.append({kEsc, '(', 'B'});
        two_byte = false;
      }
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
      EnterTwoByte(out, two_byte);
      std::uint16_t code = kHalfWidthKatakana[b - 0xA1];
      const unsigned char next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
      // Half-width text writes the sound mark as a separate byte, which is merged into the kana
      // here. The voiced form is the next code: 0xB6 0xDE gives 0x252B + 1 = 0x252C. Only 0xB3
      // breaks the pattern, as its voiced form lies apart at 0x2574.
      if (next == 0xDE && HasVoicedForm(b)) {
        code = b == 0xB3 ? 0x2574 : static_cast<std::uint16_t>(code + 1);
        // The mark is consumed with its kana; otherwise it would be written again as a character
        // of its own.
        ++i;
      } else if (next == 0xDF && b >= 0xCA && b <= 0xCE) {
        // In the ha row the codes run plain, voiced, half-voiced, so 0xCA 0xDF gives 0x254F + 2 =
        // 0x2551.
        code = static_cast<std::uint16_t>(code + 2);
        ++i;
      }
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {  // two-byte lead
      // A lead byte with nothing after it is dropped; leaving the loop still reaches the closing
      // escape below.
      if (i + 1 >= in.size()) break;
      const auto t = static_cast<unsigned char>(in[++i]);
      int row = 0, second;
      if (t >= 0x40 && t <= 0x7E) {
        // Trail bytes up to 0x9E belong to the odd row of the pair and those from 0x9F to the even
        // one. The two odd-row offsets differ by one because 0x7F is skipped.
        second = t - 0x1F;
      } else if (t >= 0x80 && t <= 0x9E) {
        second = t - 0x20;
      } else if (t >= 0x9F && t <= 0xFC) {
        row = 1;
        second = t - 0x7E;
      } else {
        continue;  // invalid trail byte: both bytes go
      }
      // The inverse of the formula in Iso2022JpToShiftJis: 0x82 0xA0 has row 1, so first is (0x82
      // - 0x81) * 2 + 0x21 + 1 = 0x24 and second is 0xA0 - 0x7E = 0x22.
      const int first = (b <= 0x9F ? (b - 0x81) * 2 + 0x21 : (b - 0xE0) * 2 + 0x5F) + row;
      EnterTwoByte(out, two_byte);
      out += static_cast<char>(first);
      out += static_cast<char>(second);
    } else if (b >= 0xF0 && b <= 0xFC) {  // user-defined: this byte and the next go
      ++i;
    }
    // 0x80, 0xA0 and 0xFD-0xFF are dropped.
  }
  // The result has to end in ASCII mode, so that whatever follows it is not read as two-byte text.
  if (two_byte) out.append({kEsc, '(', 'B'});
  return out;
}

}  // namespace qf::message
