/*
 * Writes and reads lines made of a length character and 6-bit groups; the uuencode and xxencode
 * classes differ only in the alphabet, table and fill they pass down.
 */
#include "mime/uuencode.h"

#include "platform/error.h"

namespace qf::mime {
namespace {

const DecodeTable& UuTable() {
  static const DecodeTable table = [] {
    DecodeTable t = MakeDecodeTable(kUuAlphabet);
    t[' '] = 0;
    return t;
  }();
  return table;
}

const DecodeTable& XxTable() {
  static const DecodeTable table = MakeDecodeTable(kXxAlphabet);
  return table;
}

}  // namespace

void Encoder00E::EncodeBytes(std::string_view chunk, std::string& out) {
  if (chunk.size() >= CodingTable.size()) {
    throw platform::Error("A length-prefixed line holds at most 63 bytes");
  }
  out += CodingTable[chunk.size()];
  AppendGroups(chunk, out);
}

void Decoder00E::DecodeBytes(std::string_view line) {
  // The line must hold at least its length character.
  const std::size_t count = table_[static_cast<unsigned char>(line[0])];
  // No padding test, as the fill character also stands for the data value 0. The length cuts the
  // excess: with count 1, four characters give three bytes and one is kept.
  AppendGroups(line.substr(1), false, out_);
  if (out_.size() > count) out_.resize(count);
  Flush();
}

EncoderUUE::EncoderUUE() : Encoder00E(kUuAlphabet, kUuAlphabet[0]) {}
DecoderUUE::DecoderUUE() : Decoder00E(UuTable(), kUuAlphabet[0]) {}
EncoderXXE::EncoderXXE() : Encoder00E(kXxAlphabet, kXxAlphabet[0]) {}
DecoderXXE::DecoderXXE() : Decoder00E(XxTable(), kXxAlphabet[0]) {}

}  // namespace qf::mime
