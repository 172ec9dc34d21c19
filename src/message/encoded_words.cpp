#include "message/encoded_words.h"

#include <algorithm>
#include <array>
#include <vector>

#include "message/header_coder.h"
#include "platform/charset.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qf::message {
namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSeparatorBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string DecodeQ(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && text.size() - i > 2) {
      const int high = platform::HexDigitValue(text[i + 1]), low = platform::HexDigitValue(text[i + 2]);
      out += high < 0 || low < 0 ? ' ' : static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Base64 up to its padding: "ww==" is one byte, not three with two NULs, so
// that the bytes of adjacent words join without anything between them.
// Characters outside the alphabet are passed over.
std::string DecodeB(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const std::size_t at = kBase64.find(c);
    if (at == std::string_view::npos) continue;
    buffer = ((buffer << 6) | static_cast<unsigned>(at)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The set of bytes a test or escape applies to.
using ByteSet = std::array<bool, 256>;

ByteSet ControlsAndEightBit(std::string_view extra) {
  ByteSet set{};
  for (int c = 0; c < 256; ++c) set[static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x7F;
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

bool ContainsAny(std::string_view text, const ByteSet& set) {
  return std::any_of(text.begin(), text.end(), [&](char c) { return set[static_cast<unsigned char>(c)]; });
}

// Writes encoded words for a run of local text, breaking only between characters.
class RunWriter {
 public:
  RunWriter(std::string& out, char letter, std::string_view charset, const ByteSet& escaped)
      : out_(out), letter_(letter), charset_(charset), escaped_(escaped),
        prefix_("=?" + std::string(charset) + "?" + std::string(1, letter) + "?") {}

  void Write(std::string_view run) {
    std::string word;  // the bytes of the word being filled
    std::size_t q_length = 0;  // their length in Q form
    bool first = true;
    for (const std::string& piece : CharacterPieces(run)) {
      const std::size_t piece_q_length = QLength(piece);
      if (!word.empty() && !Fits(word.size() + piece.size(), q_length + piece_q_length)) {
        Emit(word, first);
        first = false;
        word.clear();
        q_length = 0;
      }
      word += piece;
      q_length += piece_q_length;
    }
    Emit(word, first);
  }

 private:
  // The run in the charset, cut into the bytes of one character each, so that
  // no encoded word ends inside a character.
  std::vector<std::string> CharacterPieces(std::string_view run) const {
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < run.size(); at += lengths.back()) lengths.push_back(platform::Utf8CharLength(run, at));
    std::vector<std::string> pieces;
    pieces.reserve(lengths.size());
    const bool utf8 = platform::EqualsNoCase(charset_, "UTF-8");
    const std::string whole = utf8 ? std::string(run) : CoderEncode(charset_, run);
    if (utf8 || whole.size() == lengths.size()) {
      // UTF-8 keeps the local characters; a single-byte charset has one byte each.
      std::size_t at = 0;
      for (std::size_t length : lengths) {
        const std::size_t n = utf8 ? length : 1;
        pieces.push_back(whole.substr(at, n));
        at += n;
      }
      return pieces;
    }
    std::size_t at = 0;
    for (std::size_t length : lengths) {
      pieces.push_back(CoderEncode(charset_, run.substr(at, length)));
      at += length;
    }
    return pieces;
  }

  std::size_t QLength(std::string_view bytes) const {
    std::size_t n = 0;
    for (char c : bytes) n += (c != ' ' && escaped_[static_cast<unsigned char>(c)]) ? 3 : 1;
    return n;
  }
  // Whether a word of `bytes` bytes (`q_length` characters in Q form) stays within the limit.
  bool Fits(std::size_t bytes, std::size_t q_length) const {
    const std::size_t payload = letter_ == 'Q' ? q_length : (bytes + 2) / 3 * 4;
    return prefix_.size() + 2 + payload <= kMaxEncodedWordLength;
  }
  void Emit(std::string_view bytes, bool first) {
    if (!first) out_ += "\r\n ";
    out_ += prefix_;
    if (letter_ == 'Q') {
      for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
          out_ += '_';
        } else if (escaped_[u]) {
          out_ += '=';
          out_ += kHex[u >> 4];
          out_ += kHex[u & 15];
        } else {
          out_ += c;
        }
      }
    } else {
      for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = n > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = n > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out_ += kBase64[b0 >> 2];
        out_ += kBase64[((b0 & 3) << 4) | (b1 >> 4)];
        out_ += n > 1 ? kBase64[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out_ += n > 2 ? kBase64[b2 & 63] : '=';
      }
    }
    out_ += "?=";
  }

  std::string& out_;
  char letter_;
  std::string_view charset_;
  const ByteSet& escaped_;
  std::string prefix_;
};

// Picks UTF-8 and "B" when the text is good UTF-8 that the charset cannot hold.
void FallBackToUtf8(std::string_view text, char& letter, std::string& charset) {
  if (!platform::IsValidUtf8(text)) return;
  const HeaderCoder* coder = FindHeaderCoder(charset);
  std::string bytes;
  if (coder != nullptr && !coder->EncodeFromLocal(charset, text, bytes)) {
    charset = "UTF-8";
    letter = 'B';
  }
}

}  // namespace

std::optional<EncodedWord> SplitEncodedWord(std::string_view s, std::size_t p, std::size_t limit) {
  // Searching only up to the limit keeps a value full of "=?" items linear.
  const std::string_view item = s.substr(0, std::min(limit, s.size()));
  if (p + 1 >= item.size() || item[p] != '=' || item[p + 1] != '?') return std::nullopt;
  const std::size_t c1 = item.find('?', p + 2);
  if (c1 == std::string_view::npos) return std::nullopt;
  const std::size_t c2 = item.find('?', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  const std::size_t c3 = item.find("?=", c2 + 1);
  if (c3 == std::string_view::npos) return std::nullopt;
  return EncodedWord{s.substr(p + 2, c1 - p - 2), s.substr(c1 + 1, c2 - c1 - 1), s.substr(c2 + 1, c3 - c2 - 1),
                     c3 + 2};
}

std::optional<std::string> DecodeEncodedWordText(std::string_view encoding, std::string_view text) {
  if (platform::EqualsNoCase(encoding, "Q")) return DecodeQ(text);
  if (platform::EqualsNoCase(encoding, "B")) return DecodeB(text);
  if (encoding == "8") return std::string(text);
  return std::nullopt;
}

namespace {

// Collects the bytes of adjacent encoded words of one charset and encoding, so
// that a character split across two words (as mail programs write them) is
// converted whole.
class EncodedRun {
 public:
  explicit EncodedRun(std::string& out) : out_(out) {}
  // Adds a word's bytes; a word of another charset or encoding ends the run first.
  void Add(const EncodedWord& word, const std::optional<std::string>& bytes) {
    if (!Continues(word)) Flush();
    charset_ = word.charset;
    encoding_ = word.encoding;
    words_.push_back(bytes.value_or(std::string()));
    bytes_ += words_.back();
  }
  void Flush() {
    if (!charset_.empty() || !bytes_.empty()) out_ += DecodeRun();
    bytes_.clear();
    words_.clear();
    charset_ = encoding_ = {};
  }

 private:
  // The run's bytes as one text. When they do not convert together (a
  // malformed word among good ones), each word is converted on its own and a
  // word that does not convert stands as U+FFFD; when no word converts, the
  // run gives nothing, so that the caller can tell the value was lost.
  std::string DecodeRun() const {
    std::string whole = CoderDecode(charset_, bytes_);
    if (!whole.empty() || bytes_.empty() || words_.size() < 2) return whole;
    std::string pieces;
    bool any = false;
    for (const std::string& word : words_) {
      const std::string text = CoderDecode(charset_, word);
      any = any || !text.empty();
      pieces += text.empty() && !word.empty() ? "\xEF\xBF\xBD" : text;
    }
    return any ? pieces : std::string();
  }
  bool Continues(const EncodedWord& word) const {
    return !charset_.empty() && platform::EqualsNoCase(charset_, word.charset) &&
           platform::EqualsNoCase(encoding_, word.encoding);
  }

  std::string& out_;
  std::string_view charset_, encoding_;
  std::string bytes_;
  std::vector<std::string> words_;  // each word's bytes, for converting them one by one
};

}  // namespace

std::string DecodeHeaderText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  EncodedRun run(out);
  std::size_t copied = 0;    // input before this is in `out`
  std::size_t item_end = 0;  // end of the blank-free item at hand, found once per item
  bool previous_encoded = false;
  for (std::size_t p = 0; p < s.size();) {
    while (p < s.size() && IsBlank(s[p])) ++p;
    if (p >= s.size()) break;
    if (p >= item_end) {
      item_end = p;
      while (item_end < s.size() && !IsBlank(s[item_end])) ++item_end;
    }
    const std::optional<EncodedWord> word = SplitEncodedWord(s, p, item_end);
    if (!word) {
      p = item_end;
      previous_encoded = false;
      continue;
    }
    if (!previous_encoded) {
      run.Flush();
      out.append(s.substr(copied, p - copied));  // the blanks between two encoded words go
    }
    run.Add(*word, DecodeEncodedWordText(word->encoding, word->text));
    copied = p = word->end;
    previous_encoded = true;
  }
  run.Flush();
  out.append(s.substr(copied));
  std::erase(out, '\0');
  return out;
}

std::string EncodeHeaderText(std::string_view text, std::string_view specials, char letter,
                             std::string_view charset_name) {
  std::string charset(charset_name);
  if (letter == '8') return CoderEncode(charset, text);
  FallBackToUtf8(text, letter, charset);
  ByteSet triggers = ControlsAndEightBit(specials);
  if (DecodeHeaderText(text) != text) triggers['='] = true;
  std::string escaped_chars(specials);
  // Besides what RFC 2047 asks for, "," "\"" and tabs: header folding breaks
  // lines after commas and blanks outside quotes, and must never break an
  // encoded word or take its quotes for quoting.
  escaped_chars += "?=_ ,\"\t";
  const ByteSet escaped = ControlsAndEightBit(escaped_chars);

  std::string out;
  RunWriter writer(out, letter, charset, escaped);
  std::size_t at = 0;
  std::size_t run_start = std::string_view::npos;  // the first word of the open run
  std::size_t run_end = 0;                         // the end of its last word
  while (at < text.size()) {
    const std::size_t word_start = std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                                                    IsSeparatorBlank) - text.begin();
    const std::size_t word_end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(word_start), text.end(),
                                              IsSeparatorBlank) - text.begin();
    const std::string_view word = text.substr(word_start, word_end - word_start);
    if (!word.empty() && ContainsAny(CoderEncode(charset, word), triggers)) {
      if (run_start == std::string_view::npos) {
        out.append(text.substr(at, word_start - at));  // blanks before a run stay plain
        run_start = word_start;
      }
      run_end = word_end;
    } else {
      if (run_start != std::string_view::npos) {
        writer.Write(text.substr(run_start, run_end - run_start));
        run_start = std::string_view::npos;
        at = run_end;
      }
      out.append(CoderEncode(charset, text.substr(at, word_end - at)));
    }
    at = word_end;
  }
  if (run_start != std::string_view::npos) writer.Write(text.substr(run_start));  // to the end of the text
  return out;
}

std::string EncodeAddressItem(EmailAddressItem& item, char letter, std::string_view charset,
                              bool name_from_address) {
  if (name_from_address && item.Name.empty()) item.Name = item.Address;
  if (item.Name.empty()) return item.Address;
  std::string name;
  if (ContainsAny(item.Name, ControlsAndEightBit(""))) {
    name = EncodeHeaderText(item.Name, kAddressSpecials, letter, charset);
  } else {
    name = "\"";
    for (char c : item.Name) {
      if (c == '\\' || c == '"') name += '\\';
      name += c;
    }
    name += '"';
  }
  return name + " <" + item.Address + ">";
}

std::string EncodeAddressList(EmailAddressList& list, char letter, std::string_view charset,
                              bool name_from_address) {
  std::string out;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (i > 0) out += ", ";
    out += EncodeAddressItem(list[i], letter, charset, name_from_address);
  }
  return out;
}

}  // namespace qf::message
