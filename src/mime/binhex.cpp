#include "mime/binhex.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qf::mime {
namespace {

const DecodeTable& BinHexTable() {
  static const DecodeTable table = MakeDecodeTable(kBinHexAlphabet);
  return table;
}

const std::array<std::uint16_t, 256>& CrcTable() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      t[i] = crc;
    }
    return t;
  }();
  return table;
}

void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

std::uint64_t GetBigEndian(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const std::size_t pos = at + static_cast<std::size_t>(i);
    value = (value << 8) | (pos < in.size() ? static_cast<unsigned char>(in[pos]) : 0u);
  }
  return value;
}

// Appends the bytes, writing every run-length marker as the marker and 0x00.
void AppendEscaped(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == kBinHexRunMarker) out += '\0';
  }
}

// Expands the run-length marker: 0x90 0x00 is a literal 0x90; 0x90 k repeats
// the byte before it so that the run holds k copies.
std::string ExpandRuns(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c != kBinHexRunMarker || i + 1 >= in.size()) {
      out += static_cast<char>(c);
      continue;
    }
    const auto count = static_cast<unsigned char>(in[++i]);
    if (count == 0) {
      out += static_cast<char>(kBinHexRunMarker);
    } else if (!out.empty() && count > 1) {
      out.append(count - 1u, out.back());
    }
  }
  return out;
}

std::string_view BetweenColons(std::string_view chunk) {
  const std::size_t start = chunk.find(':');
  if (start == std::string_view::npos) {
    throw MissingColonError("Block passed to DecoderBinHex4.Decode is missing a starting colon :");
  }
  const std::size_t end = chunk.find(':', start + 1);
  if (end == std::string_view::npos) {
    throw MissingColonError(
        "Block passed to DecoderBinHex4.Decode is missing a terminating colon :");
  }
  return chunk.substr(start + 1, end - start - 1);
}

}  // namespace

std::uint16_t BinHexCrc(std::string_view bytes, std::uint16_t crc) {
  const auto& table = CrcTable();
  for (char c : bytes) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xFF]);
  }
  return crc;
}

EncoderBinHex4::EncoderBinHex4() : Encoder3to4(kBinHexAlphabet, '=') {}

DecoderBinHex4::DecoderBinHex4() : Decoder4to3(BinHexTable(), '=') {}

void DecoderBinHex4::DecodeBytes(std::string_view chunk) {
  const std::string_view block = BetweenColons(chunk);
  std::string characters;
  characters.reserve(block.size());
  for (char c : block) {
    if (c != '\r' && c != '\n') characters += c;
  }
  if (characters.empty()) return;
  std::string binary;
  AppendGroups(characters, false, binary);
  const std::string stream = ExpandRuns(binary);
  const std::size_t name_length = stream.empty() ? 0 : static_cast<unsigned char>(stream[0]);
  const std::uint64_t data_length = GetBigEndian(stream, name_length + 12, 4);
  std::size_t offset = name_length + 22;
  std::uint64_t length = data_length;
  if (data_length == 0) {
    length = GetBigEndian(stream, name_length + 16, 4);
    offset = name_length + 24;
  }
  if (offset >= stream.size()) return;
  const std::size_t available = stream.size() - offset;
  Target().Write(std::string_view(stream).substr(offset, static_cast<std::size_t>(
                                                             std::min<std::uint64_t>(length, available))));
}

namespace {

// Source bytes taken per step; memory stays a few blocks whatever the size.
constexpr std::size_t kEncodeBlock = 1 << 16;

// Writes the characters of a BinHex file: ":" first, then the 6-bit groups of
// the run-length-escaped binary stream as it is added, then ":" after the last
// group, in lines of 64 characters.
class BinHexCharacters {
 public:
  explicit BinHexCharacters(platform::OutputStream& target) : target_(target) { Put(":", 1); }

  // Adds bytes of the binary stream, escaping every run-length marker.
  void AddEscaped(std::string_view bytes) {
    escaped_.clear();
    AppendEscaped(bytes, escaped_);
    pending_.append(escaped_);
    const std::size_t whole = pending_.size() / 3 * 3;
    EncodeGroups(whole);
    pending_.erase(0, whole);
  }
  // Encodes what is left, padded to a whole group, and closes the block.
  void Finish() {
    pending_.resize((pending_.size() + 2) / 3 * 3, '\0');
    EncodeGroups(pending_.size());
    Put(":", 1);
    if (column_ > 0) line_.append("\r\n");
    target_.Write(line_);
  }

 private:
  void EncodeGroups(std::size_t count) {
    characters_.resize(count / 3 * 4);
    EncodeSixBitGroups(pending_.data(), count, kBinHexAlphabet.data(), '=', characters_.data());
    Put(characters_.data(), characters_.size());
  }
  // Appends characters, breaking lines at 64, and writes whole lines in large pieces.
  void Put(const char* chars, std::size_t count) {
    while (count > 0) {
      const std::size_t take = std::min(count, kBinHexLineLength - column_);
      line_.append(chars, take);
      chars += take;
      count -= take;
      column_ += take;
      if (column_ == kBinHexLineLength) {
        line_.append("\r\n");
        column_ = 0;
      }
    }
    if (line_.size() >= kEncodeBlock) {
      target_.Write(line_);
      line_.clear();
    }
  }

  platform::OutputStream& target_;
  std::string escaped_;
  std::string pending_;     // binary bytes short of a whole group
  std::string characters_;  // the encoded groups of one step
  std::string line_;        // output not yet written
  std::size_t column_ = 0;
};

}  // namespace

void EncodeBinHexFile(const std::string& file_name, platform::Stream& source,
                      platform::OutputStream& target) {
  const std::uint64_t size =
      std::min<std::uint64_t>(source.Remaining(), static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()));
  const std::string_view name = std::string_view(file_name).substr(0, 255);

  std::string header;
  header += static_cast<char>(name.size());
  header.append(name);
  header += '\0';                   // version
  header.append("        ", 8);     // file type and creator
  header.append(2, '\0');           // flags
  PutBigEndian(header, size, 4);
  PutBigEndian(header, 0, 4);       // resource fork length
  PutBigEndian(header, BinHexCrc(header), 2);

  target.Write(kBinHexBanner);
  target.Write("\r\n", 2);
  BinHexCharacters characters(target);
  characters.AddEscaped(header);
  std::uint16_t crc = 0;
  std::string scratch;
  for (std::uint64_t left = size; left > 0;) {
    const std::string_view block =
        source.ReadView(static_cast<std::int64_t>(std::min<std::uint64_t>(left, kEncodeBlock)), scratch);
    if (block.empty()) break;
    left -= block.size();
    crc = BinHexCrc(block, crc);
    characters.AddEscaped(block);
  }
  std::string crc_bytes;
  PutBigEndian(crc_bytes, crc, 2);
  characters.AddEscaped(crc_bytes);
  characters.Finish();
}

}  // namespace qf::mime
