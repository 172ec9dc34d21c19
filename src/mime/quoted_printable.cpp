#include "mime/quoted_printable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/text.h"

namespace qf::mime {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Input bytes coded before each write to the target.
constexpr std::size_t kBlockBytes = 65536;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// How the encoder treats each byte value.
enum ByteClass : unsigned char { kPlain, kDot, kBlank, kLineEnd, kEscaped };

constexpr std::array<ByteClass, 256> MakeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    classes[c] = (c >= '!' && c <= '~' && c != '=') ? kPlain : kEscaped;
  }
  classes['.'] = kDot;  // stands for itself anywhere but in column 1
  classes[' '] = classes['\t'] = kBlank;
  classes['\r'] = classes['\n'] = kLineEnd;
  return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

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

namespace {

// Room that encoding `n` bytes may need: every byte escaped, a soft break
// every 70 characters, and the final line end.
std::size_t EncodedCapacity(std::size_t n) {
  return n * 3 + (n * 3 / kQuotedPrintableBreakColumn + 1) * 3 + 2;
}

}  // namespace

void EncoderQuotedPrintable::EncodeChunk(platform::Stream& source, platform::OutputStream& target,
                                         std::int64_t count) {
  // The source is taken a block at a time; the last byte of a block waits for
  // the next one, because how a blank or a CR is written depends on what follows.
  std::string scratch;
  std::string window;
  // Room for one block's output, left uninitialised: a short text needs little
  // and a long one is encoded a block at a time.
  std::uint64_t left = count < 0 ? source.Remaining() : std::min<std::uint64_t>(count, source.Remaining());
  const std::size_t room = EncodedCapacity(std::min<std::uint64_t>(left, kBlockBytes) + 1);
  const std::unique_ptr<char[]> out(new char[room]);
  std::size_t column = 0;
  for (;;) {
    const std::string_view block = source.ReadView(static_cast<std::int64_t>(std::min<std::uint64_t>(left, kBlockBytes)), scratch);
    left -= block.size();
    window.append(block);
    const bool final = left == 0 || block.empty();
    if (window.empty() || (!final && window.size() < 2)) {
      if (final) break;
      continue;
    }
    std::size_t written = 0;
    const std::size_t end = final ? window.size() : window.size() - 1;
    const std::size_t done = EncodeRange(window, 0, end, column, out.get(), written);
    target.Write(out.get(), written);
    window.erase(0, std::min(done, window.size()));
    if (final) break;
  }
}

void EncoderQuotedPrintable::EncodeBytes(std::string_view in, std::string& out) {
  std::size_t column = 0;
  const std::size_t start = out.size();
  out.resize(start + EncodedCapacity(in.size()));
  std::size_t written = 0;
  EncodeRange(in, 0, in.size(), column, out.data() + start, written);
  out.resize(start + written);
}

std::size_t EncoderQuotedPrintable::EncodeRange(std::string_view in, std::size_t begin,
                                                std::size_t end, std::size_t& column, char* out,
                                                std::size_t& written) const {
  char* o = out;
  const auto soft_break_when_full = [&] {
    if (column < kQuotedPrintableBreakColumn) return;
    std::memcpy(o, "=\r\n", 3);
    o += 3;
    column = 0;
  };
  std::size_t i = begin;
  for (; i < end; ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    const ByteClass kind = kByteClasses[c];
    if (kind == kPlain) {
      // A run of bytes that stand for themselves is copied at once, up to the
      // break column: past its first byte a dot is no longer in column 1, and
      // a blank stays unless a line end follows it.
      const std::size_t limit = std::min(end, i + (kQuotedPrintableBreakColumn - column));
      // (The last input byte is handled by the general path below.)
      const std::size_t stop = std::min(limit, in.size() - 1);
      const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
      std::size_t j = i + 1;
      while (j < stop) {
        const ByteClass next = kByteClasses[bytes[j]];
        const bool stays = (next == kPlain) | (next == kDot) |
                           ((next == kBlank) & (kByteClasses[bytes[j + 1]] != kLineEnd));
        if (!stays) break;
        ++j;
      }
      std::memcpy(o, in.data() + i, j - i);
      o += j - i;
      column += j - i;
      i = j - 1;
      soft_break_when_full();
      continue;
    }
    const bool pair = c == '\r' && i + 1 < in.size() && in[i + 1] == '\n';
    if (kind == kLineEnd && (pair || !EscapeLoneLineEnds)) {
      *o++ = '\r';
      *o++ = '\n';
      column = 0;
      // The LF of a CR LF pair may lie just past the range; the caller goes on after it.
      if (pair) ++i;
      continue;
    }
    const bool plain = (kind == kDot && column > 0) ||
                       (kind == kBlank && i + 1 < in.size() && !IsLineEnd(in[i + 1]));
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
    soft_break_when_full();
  }
  const bool ends_a_line = EscapeLoneLineEnds ? end >= 2 && in[end - 2] == '\r' && in[end - 1] == '\n'
                                              : end > 0 && IsLineEnd(in[end - 1]);
  if (end == in.size() && end > 0 && !ends_a_line) {
    *o++ = '\r';
    *o++ = '\n';
  }
  written = static_cast<std::size_t>(o - out);
  return i;
}

namespace {

// The value of a hexadecimal digit (either case), or -1.
constexpr std::array<signed char, 256> HexValues() {
  std::array<signed char, 256> values{};
  for (auto& v : values) v = -1;
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<signed char>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = values[c - 'A' + 'a'] = static_cast<signed char>(c - 'A' + 10);
  return values;
}
constexpr std::array<signed char, 256> kHexValues = HexValues();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

}  // namespace

void DecoderQuotedPrintable::DecodeLine(std::string_view line) {
  std::string copy;  // only for a line with blanks to drop
  const std::string_view in = DropTrailingBlanks(line, copy);
  // Decoding never makes a line longer: room for the line is room enough.
  if (out_.size() - used_ < in.size()) {
    Flush();
    if (out_.size() < in.size()) out_.resize(std::max(in.size(), 2 * kBlockBytes));
  }
  char* const first = out_.data() + used_;
  char* o = first;
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p < end) {
    const char c = *p++;
    if (c != '=') {
      *o++ = c;
      continue;
    }
    const int high = p < end ? HexValue(p[0]) : -1;
    const int low = p + 1 < end ? HexValue(p[1]) : -1;
    if ((high | low) >= 0) {
      p += 2;
      const char value = static_cast<char>(high * 16 + low);
      if (value == ' ' && p < end && IsLineEnd(*p)) {
        std::memcpy(o, " \r\n", 3);
        o += 3;
        p = in.data() + SkipLineEnds(in, static_cast<std::size_t>(p - in.data()));
      } else {
        *o++ = value;
      }
    } else if (p >= end || IsLineEnd(*p)) {
      p = in.data() + SkipLineEnds(in, static_cast<std::size_t>(p - in.data()));  // a soft line break
    } else {
      *o++ = '=';  // no escape: the "=" stands as it is (RFC 2045 6.7)
    }
  }
  used_ += static_cast<std::size_t>(o - first);
}

void DecoderQuotedPrintable::Flush() {
  if (used_ == 0) return;
  Target().Write(out_.data(), used_);
  used_ = 0;
}

std::size_t DecoderQuotedPrintable::DecodeReady(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    DecodeLine(text.substr(start, lf + 1 - start));
  }
  const std::string_view tail = text.substr(start);
  std::size_t safe = tail.size();
  for (;;) {
    while (safe > 0 && (tail[safe - 1] == ' ' || tail[safe - 1] == '\t' || tail[safe - 1] == '\r')) --safe;
    const std::size_t last_eq = tail.substr(0, safe).rfind('=');
    if (last_eq == std::string_view::npos || last_eq + 3 < safe) break;
    safe = last_eq;
  }
  if (safe > 0) DecodeLine(tail.substr(0, safe));
  return start + safe;
}

void DecoderQuotedPrintable::DecodeBytes(std::string_view chunk) {
  // The few bytes that waited are completed with the chunk up to its first
  // line end; the rest of the chunk is decoded where it lies, without a copy.
  if (!pending_.empty()) {
    const std::size_t lf = chunk.find('\n');
    const std::size_t take = lf == std::string_view::npos ? chunk.size() : lf + 1;
    pending_.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    pending_.erase(0, DecodeReady(pending_));
  }
  if (chunk.empty()) return;
  pending_.assign(chunk.substr(DecodeReady(chunk)));
  if (used_ >= kBlockBytes) Flush();
}

void DecoderQuotedPrintable::FinishDecoding() {
  if (!pending_.empty()) DecodeLine(pending_);
  pending_.clear();
  Flush();
  Decoder::FinishDecoding();
}


}  // namespace qf::mime
