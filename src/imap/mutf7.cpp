/*
 * Converts text between UTF-8 and modified UTF-7. Encoding copies printable ASCII and passes other
 * characters as UTF-16 units to RunEncoder, which packs them into base64. Decoding gathers 6-bit
 * values into 16-bit units for RunDecoder, which joins surrogate pairs and appends UTF-8. Both
 * helpers write straight into the caller's output string and keep state between calls, so a run
 * has to be finished with Close or End.
 */
#include "imap/mutf7.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/utf8.h"

namespace qf::imap {
namespace {

// A character's place here is its 6-bit value. The last one is ',' where ordinary base64 has '/'.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

constexpr std::array<int, 256> MakeValues() {
  std::array<int, 256> values{};
  // Zero is the value of 'A', so bytes outside the alphabet need -1 to be told apart.
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return values;
}
constexpr std::array<int, 256> kValues = MakeValues();

bool IsDirect(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '&'; }

[[noreturn]] void Fail(const std::string& text) { throw MUTF7DecodeError(text); }

// The next character of UTF-8 text; a byte that starts no valid character counts as Latin-1.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  char32_t cp;
  if (platform::NextUtf8(text, i, cp)) return cp;
  return static_cast<unsigned char>(text[i++]);
}

// Collects the base64 of one run of UTF-16 units.
class RunEncoder {
 public:
  explicit RunEncoder(std::string& out) : out_(out) {}
  void Add(std::uint16_t unit) {
    if (!open_) {
      out_ += '&';
      open_ = true;
      pending_ = 0;
    }
    // At most 4 bits are left over from the unit before, so 20 bits count at most; older bits
    // above them do no harm because each output is masked with 63. U+00E9 gives "AO" and leaves
    // the bits 1001.
    buffer_ = (buffer_ << 16) | unit;
    pending_ += 16;
    while (pending_ >= 6) {
      pending_ -= 6;
      out_ += kAlphabet[(buffer_ >> pending_) & 63];
    }
  }
  void Close() {
    if (!open_) return;
    // The leftover bits are filled up with zeros on the right: 1001 becomes 100100, which is 36 or
    // 'k', so U+00E9 ends as "&AOk-".
    if (pending_ > 0) out_ += kAlphabet[(buffer_ << (6 - pending_)) & 63];
    out_ += '-';
    open_ = false;
  }

 private:
  std::string& out_;
  bool open_ = false;
  std::uint32_t buffer_ = 0;
  int pending_ = 0;
};

// Turns the UTF-16 units of one run into UTF-8.
class RunDecoder {
 public:
  explicit RunDecoder(std::string& out) : out_(out) {}
  void Unit(std::uint16_t unit) {
    if (high_ != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) Fail("Unpaired surrogate in UTF7 sequence.");
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      platform::AppendUtf8(0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00), out_);
      high_ = 0;
      return;
    }
    if (unit >= 0x20 && unit <= 0x7E) Fail("US-ASCII char #" + std::to_string(unit) + " in UTF7 sequence.");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) Fail("Unpaired surrogate in UTF7 sequence.");
    platform::AppendUtf8(unit, out_);
  }
  void End() {
    if (high_ != 0) Fail("Unpaired surrogate in UTF7 sequence.");
  }

 private:
  std::string& out_;
  // The high surrogate waiting for its partner; 0 means none, which no surrogate can equal.
  std::uint16_t high_ = 0;
};

}  // namespace

std::string MUTF7::Encode(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + 8);
  RunEncoder run(out);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsDirect(c) || c == '&') {
      // Only a direct character or the end of the text closes a run, so neighbouring non-ASCII
      // characters share one "&...-".
      run.Close();
      out += c == '&' ? std::string_view("&-") : std::string_view(text.substr(i, 1));
      ++i;
      continue;
    }
    const char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      run.Add(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      run.Add(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      run.Add(static_cast<std::uint16_t>(cp));
    }
  }
  run.Close();
  return out;
}

std::string MUTF7::Decode(std::string_view wire) const {
  std::string out;
  out.reserve(wire.size());
  bool in_run = false;
  bool after_ampersand = false;
  std::uint32_t accumulator = 0;  // the bits of the unit being built, from the top
  int position = 0;               // where the next 6 bits go
  RunDecoder units(out);
  for (const char ch : wire) {
    const auto c = static_cast<unsigned char>(ch);
    if (!in_run) {
      if (c == '&') {
        in_run = true;
        // Still set at the '-' only when nothing stood between, which tells "&-", a plain '&',
        // from the end of a base64 run.
        after_ampersand = true;
        accumulator = 0;
        // The first 6 bits fill the top of a 16-bit unit. For "AOk" the position goes 10, 4, -2,
        // and a position of 0 or less means that this character completes the unit.
        position = 10;
      } else if (IsDirect(c)) {
        out += ch;
      } else {
        Fail("Illegal char #" + std::to_string(c) + " in UTF7 sequence.");
      }
      continue;
    }
    if (c == '-') {
      in_run = false;
      if (after_ampersand) {
        out += '&';
      } else if ((static_cast<std::int32_t>(accumulator) | position) < 6) {
        Fail("Illegal bit shifting in MUTF7 string");
      }
      units.End();
      after_ampersand = false;
      continue;
    }
    const int v = kValues[c];
    if (v < 0) Fail("Illegal char #" + std::to_string(c) + " in UTF7 sequence.");
    if (position > 0) {
      accumulator |= static_cast<std::uint32_t>(v) << position;
      position -= 6;
    } else {
      accumulator |= static_cast<std::uint32_t>(v) >> -position;
      units.Unit(static_cast<std::uint16_t>(accumulator));
      // The low bits that did not fit open the next unit. With 'k' at position -2, 36 >> 2 = 9
      // completes 0x00E9, the two spare bits move to the top, and the next position is 8.
      accumulator = (static_cast<std::uint32_t>(v) << (position + 16)) & 0xFFFF;
      position += 10;
    }
    after_ampersand = false;
  }
  if (in_run) Fail("Missing unescape in UTF7 sequence.");
  if (accumulator != 0) Fail("Illegal bit boundaries in UTF7 sequence.");
  return out;
}

std::string EncodeMailboxName(std::string_view name) { return MUTF7().Encode(name); }

std::string DecodeMailboxName(std::string_view name) {
  try {
    return MUTF7().Decode(name);
  } catch (const MUTF7Error&) {
    // A name sent as raw UTF-8 ends up here, since Decode rejects bytes above 0x7E outside a run.
    // The partly decoded text is dropped.
    return std::string(name);
  }
}

}  // namespace qf::imap
