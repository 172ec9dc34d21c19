/*
 * Splits a MIME header value into parameters and puts together the value of one of them.
 * ParseMimeParameters cuts at semicolons outside quotes and unquotes each value;
 * MimeParameterValue then sorts the matches into a plain value and RFC 2231 pieces, which
 * JoinPieces orders, percent-decodes and converts from their charset. The names returned are views
 * into the header value, so its text must outlive them.
 */
#include "message/mime_parameters.h"

#include <algorithm>
#include <map>

#include "message/header_coder.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::message {
namespace {

using platform::Trim;

// The position of the next ";" outside double quotes from `from` on, or the size.
std::size_t NextSemicolon(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      // Steps over the escaped character, so that \" does not end the quoted stretch.
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == ';' && !quoted) {
      return i;
    }
  }
  return text.size();
}

std::string Unquoted(std::string_view value) {
  value = Trim(value);
  if (value.empty() || value.front() != '"') return std::string(value);
  std::string out;
  // Ends at the first unescaped quote and drops what follows: "a\"b" x gives a"b.
  for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

// "%XX" escapes resolved (RFC 2231 extended values).
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there: "%41" becomes "A" (4 * 16 + 1 = 65), while a cut-off "%4" stays
    // as written.
    const int high = text[i] == '%' && i + 2 < text.size() ? platform::HexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 ? platform::HexDigitValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One RFC 2231 piece: its number (-1 for "name*" alone) and whether it is encoded.
struct Piece {
  int number;
  bool encoded;
  std::string value;
};

std::optional<Piece> ExtendedPiece(std::string_view written, std::string_view name, const std::string& value) {
  // The length test comes first, so that there is a character after the name to compare with "*".
  if (written.size() <= name.size() || !platform::EqualsNoCase(written.substr(0, name.size()), name) ||
      written[name.size()] != '*') {
    return std::nullopt;
  }
  std::string_view rest = written.substr(name.size() + 1);
  const bool encoded = !rest.empty() && rest.back() == '*';
  // For "name*1*" the rest is "1*": the trailing star marks it encoded and leaves number 1.
  if (encoded) rest.remove_suffix(1);
  if (rest.empty()) return Piece{-1, true, value};  // "name*": always encoded
  // Four digits at most keep the number well within an int.
  if (!platform::IsPlainDigits(rest) || rest.size() > 4) return std::nullopt;
  return Piece{platform::StrToInt(rest), encoded, value};
}

// Joins the pieces in order; the first encoded one names the charset.
MimeParameterText JoinPieces(std::vector<Piece> pieces) {
  // Pieces may arrive in any order; the -1 of "name*" sorts before every numbered piece.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.number < b.number; });
  std::string charset;
  std::string bytes;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view value = pieces[i].value;
    // Only the first piece carries the charset and language: utf-8'en'%C3%A9 gives charset "utf-8"
    // and leaves "%C3%A9". Without two apostrophes the value is kept whole.
    if (pieces[i].encoded && i == 0) {
      const std::size_t first = value.find('\'');
      const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
      if (second != std::string_view::npos) {
        charset = value.substr(0, first);
        value.remove_prefix(second + 1);
      }
    }
    bytes += pieces[i].encoded ? PercentDecoded(value) : std::string(value);
  }
  // Converted only after joining, since a multibyte character may be split between two pieces.
  std::string text = charset.empty() ? bytes : CoderDecode(charset, bytes);
  if (text.empty() && !bytes.empty()) text = bytes;  // a charset not known here: the bytes as they are
  return {text, true};
}

}  // namespace

std::vector<MimeParameter> ParseMimeParameters(std::string_view header_value) {
  std::vector<MimeParameter> parameters;
  // Here `at` is the semicolon before a parameter. In "text/plain; charset=utf-8" it is 10 and
  // `end` is 25, the size, which also stops the loop.
  for (std::size_t at = NextSemicolon(header_value, 0); at < header_value.size();) {
    const std::size_t end = NextSemicolon(header_value, at + 1);
    const std::string_view segment = header_value.substr(at + 1, end - at - 1);
    const std::size_t equals = segment.find('=');
    const std::string_view name = Trim(segment.substr(0, equals));
    if (!name.empty() && equals != std::string_view::npos) {
      // The trimmed name still points into the segment, so the difference counts the blanks before
      // it: 10 + 1 + 1 = 12 in that example.
      const std::size_t start = at + 1 + static_cast<std::size_t>(name.data() - segment.data());
      parameters.push_back({name, Unquoted(segment.substr(equals + 1)), start, end});
    }
    at = end;
  }
  return parameters;
}

bool IsParameterNamed(std::string_view written, std::string_view name) {
  return platform::EqualsNoCase(written, name) || ExtendedPiece(written, name, {}).has_value();
}

std::optional<MimeParameterText> MimeParameterValue(std::string_view header_value, std::string_view name) {
  std::optional<MimeParameterText> plain;
  std::vector<Piece> pieces;
  for (const MimeParameter& p : ParseMimeParameters(header_value)) {
    if (platform::EqualsNoCase(p.name, name)) {
      // The first of several plain values wins.
      if (!plain) plain = MimeParameterText{p.value, false};
    } else if (auto piece = ExtendedPiece(p.name, name, p.value)) {
      pieces.push_back(std::move(*piece));
    }
  }
  if (!pieces.empty()) return JoinPieces(std::move(pieces));
  return plain;
}

}  // namespace qf::message
