#include "mime/six_bit_codec.h"

#include <cstring>

#include "mime/base64.h"
#include "mime/base64_vector.h"
#include "platform/error.h"

namespace qf::mime {

DecodeTable MakeDecodeTable(std::string_view alphabet) {
  DecodeTable table;
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

namespace {

// Two characters for every 12-bit value of one alphabet: half the lookups of
// one character per 6 bits. Built for the alphabet last asked for.
class PairTable {
 public:
  const char* For(const char* alphabet) {
    if (std::memcmp(alphabet_, alphabet, sizeof alphabet_) != 0) {
      std::memcpy(alphabet_, alphabet, sizeof alphabet_);
      for (int v = 0; v < 4096; ++v) {
        pairs_[2 * v] = alphabet[v >> 6];
        pairs_[2 * v + 1] = alphabet[v & 63];
      }
    }
    return pairs_;
  }

 private:
  char alphabet_[64] = {};
  char pairs_[8192] = {};
};

}  // namespace

std::size_t EncodeSixBitGroups(const char* in, std::size_t count, const char* alphabet, char fill,
                               char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char* o = out;
  std::size_t i = 0;
  // The standard alphabet goes sixteen bytes at a time where it can: a line
  // of an attachment (57 bytes) is worth it, so the alphabet is recognised by
  // its address first and compared only for long inputs.
  const bool standard = alphabet == kBase64Alphabet.data() ||
                        (count >= 3 * 64 && std::memcmp(alphabet, kBase64Alphabet.data(), 64) == 0);
  if (standard && count >= 16) {
    i = EncodeBase64Vector(p, count, o);
    o += i / 3 * 4;
  }
  if (count - i >= 3 * 64) {  // worth building or checking the pair table
    thread_local PairTable table;
    const char* pairs = table.For(alphabet);
    for (; i + 3 <= count; i += 3) {
      const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
      std::memcpy(o, pairs + 2 * (v >> 12), 2);
      std::memcpy(o + 2, pairs + 2 * (v & 4095), 2);
      o += 4;
    }
  }
  for (; i + 3 <= count; i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    o[0] = alphabet[v >> 18];
    o[1] = alphabet[(v >> 12) & 63];
    o[2] = alphabet[(v >> 6) & 63];
    o[3] = alphabet[v & 63];
    o += 4;
  }
  const std::size_t rest = count - i;
  if (rest > 0) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (rest == 2 ? std::uint32_t{p[i + 1]} << 8 : 0);
    o[0] = alphabet[v >> 18];
    o[1] = alphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? alphabet[(v >> 6) & 63] : fill;
    o[3] = fill;
    o += 4;
  }
  return static_cast<std::size_t>(o - out);
}

Encoder3to4::Encoder3to4(std::string_view alphabet, char fill)
    : CodingTable(alphabet), FillChar(fill) {}

void Encoder3to4::AppendGroups(std::string_view bytes, std::string& out) const {
  if (CodingTable.size() != 64) throw platform::Error("CodingTable must hold 64 characters");
  const std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  EncodeSixBitGroups(bytes.data(), bytes.size(), CodingTable.data(), FillChar, out.data() + at);
}

void Encoder3to4::EncodeBytes(std::string_view chunk, std::string& out) { AppendGroups(chunk, out); }

Decoder4to3::Decoder4to3(const DecodeTable& table, char fill) : FillChar(fill), table_(table) {
  static const DecodeTable kBase64Table = MakeDecodeTable(kBase64Alphabet);
  standard_base64_ = table == kBase64Table;
}

namespace {

// The index of the first group whose third or fourth character is `fill`, or
// `groups` when there is none.
std::size_t FirstPaddedGroup(std::string_view chars, std::size_t groups, char fill) {
  for (std::size_t from = 0;;) {
    const std::size_t at = chars.find(fill, from);
    if (at == std::string_view::npos || at >= groups * 4) return groups;
    if (at % 4 >= 2) return at / 4;
    from = at + 1;
  }
}

}  // namespace

bool Decoder4to3::AppendGroups(std::string_view chars, bool pad_test, std::string& out) const {
  const std::size_t groups = chars.size() / 4;
  const std::size_t at = out.size();
  out.resize(at + groups * 3);
  const auto* c = reinterpret_cast<const unsigned char*>(chars.data());
  auto* o = reinterpret_cast<unsigned char*>(out.data() + at);
  const std::uint8_t* t = table_.data();
  // Groups before the first padded one need no test.
  const std::size_t plain = pad_test ? FirstPaddedGroup(chars, groups, FillChar) : groups;
  std::size_t g = 0;
  // The vector path writes four bytes past its groups: it stops two groups
  // before the end, whose six bytes take them.
  if (standard_base64_ && plain >= 6) {
    g = DecodeBase64Vector(c, plain - 2, o);
    c += 4 * g;
    o += 3 * g;
  }
  for (; g < plain; ++g, c += 4, o += 3) {
    const std::uint32_t v = (std::uint32_t{t[c[0]]} << 18) | (std::uint32_t{t[c[1]]} << 12) |
                            (std::uint32_t{t[c[2]]} << 6) | t[c[3]];
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
  }
  for (std::size_t g = plain; g < groups; ++g, c += 4, o += 3) {
    // The values are or-ed, not added: a padding or foreign character counts
    // 255 and must not carry into the bytes of the characters before it
    // ("//==" is the byte 0xFF). Only the low 24 bits are kept.
    const std::uint32_t v = (std::uint32_t{t[c[0]]} << 18) | (std::uint32_t{t[c[1]]} << 12) |
                            (std::uint32_t{t[c[2]]} << 6) | t[c[3]];
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
    if (pad_test && (c[2] == static_cast<unsigned char>(FillChar) ||
                     c[3] == static_cast<unsigned char>(FillChar))) {
      const std::size_t kept = c[2] == static_cast<unsigned char>(FillChar) ? 1 : 2;
      out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()) + kept);
      return false;
    }
  }
  return true;
}

void Decoder4to3::DecodeBytes(std::string_view chunk) {
  // In blocks of whole groups, so a large chunk is never held twice in memory.
  constexpr std::size_t kBlockChars = 65536;
  for (std::size_t at = 0; at < chunk.size(); at += kBlockChars) {
    const bool going = AppendGroups(chunk.substr(at, kBlockChars), true, out_);
    Flush();
    if (!going) break;
  }
}

void Decoder4to3::Flush() {
  if (out_.empty()) return;
  Target().Write(out_);
  out_.clear();
}

}  // namespace qf::mime
