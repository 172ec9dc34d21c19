#include "mime/quoted_printable.h"

#include <cstring>

namespace qf::mime {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// True for the bytes that stand for themselves anywhere but in column 1 ("."):
// "!" to "~" without "=".
bool IsPlain(unsigned char c) { return c >= '!' && c <= '~' && c != '='; }

// Copies the chunk without the spaces and tabs of its trailing run of
// whitespace and line ends; returns the chunk itself when there are none.
std::string_view DropTrailingBlanks(std::string_view chunk, std::string& copy) {
  std::size_t run = chunk.size();
  bool has_blank = false;
  while (run > 0) {
    const char c = chunk[run - 1];
    if (c == ' ' || c == '\t') {
      has_blank = true;
    } else if (!IsLineEnd(c)) {
      break;
    }
    --run;
  }
  if (!has_blank) return chunk;
  copy.assign(chunk.substr(0, run));
  for (char c : chunk.substr(run)) {
    if (IsLineEnd(c)) copy += c;
  }
  return copy;
}

std::size_t SkipLineEnds(std::string_view in, std::size_t i) {
  for (int k = 0; k < 2 && i < in.size() && IsLineEnd(in[i]); ++k) ++i;
  return i;
}

}  // namespace

void EncoderQuotedPrintable::EncodeChunk(platform::Stream& source, platform::Stream& target,
                                         std::int64_t) {
  Encoder::EncodeChunk(source, target, -1);
}

void EncoderQuotedPrintable::EncodeBytes(std::string_view in, std::string& out) {
  const std::size_t n = in.size();
  // Worst case: every byte escaped, plus a soft break every 70 characters.
  const std::size_t start = out.size();
  out.resize(start + n * 3 + (n * 3 / kQuotedPrintableBreakColumn + 1) * 3 + 2);
  char* o = out.data() + start;
  std::size_t column = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == '\r' || c == '\n') {
      *o++ = '\r';
      *o++ = '\n';
      column = 0;
      if (c == '\r' && i + 1 < n && in[i + 1] == '\n') ++i;
      continue;
    }
    const bool blank = c == ' ' || c == '\t';
    const bool plain = blank ? !(i + 1 == n || IsLineEnd(in[i + 1]))
                             : IsPlain(c) && !(c == '.' && column == 0);
    if (plain) {
      *o++ = static_cast<char>(c);
      ++column;
    } else {
      o[0] = '=';
      o[1] = kHexDigits[c >> 4];
      o[2] = kHexDigits[c & 15];
      o += 3;
      column += 3;
    }
    if (column >= kQuotedPrintableBreakColumn) {
      std::memcpy(o, "=\r\n", 3);
      o += 3;
      column = 0;
    }
  }
  if (n > 0 && !IsLineEnd(in[n - 1])) {
    *o++ = '\r';
    *o++ = '\n';
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void DecoderQuotedPrintable::DecodeBytes(std::string_view chunk) {
  std::string copy;
  const std::string_view in = DropTrailingBlanks(chunk, copy);
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto* eq = static_cast<const char*>(std::memchr(in.data() + i, '=', in.size() - i));
    if (eq == nullptr) {
      out.append(in.substr(i));
      break;
    }
    const std::size_t at = static_cast<std::size_t>(eq - in.data());
    out.append(in.substr(i, at - i));
    i = at + 1;
    int value = 0;
    int digits = 0;
    for (int d; digits < 2 && i < in.size() && (d = HexValue(in[i])) >= 0; ++digits, ++i) {
      value = value * 16 + d;
    }
    if (digits == 0) {
      i = SkipLineEnds(in, i);
    } else if (value == ' ' && i < in.size() && IsLineEnd(in[i])) {
      out.append(" \r\n");
      i = SkipLineEnds(in, i);
    } else {
      out += static_cast<char>(value);
    }
  }
  Target().Write(out);
}

void EncodeTextToLines(EncoderQuotedPrintable& encoder, std::string_view text,
                       std::vector<std::string>& lines) {
  lines.clear();
  const std::string encoded = EncodeText(encoder, text);
  for (std::size_t start = 0; start < encoded.size();) {
    const std::size_t end = encoded.find("\r\n", start);
    lines.push_back(encoded.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

}  // namespace qf::mime
