/*
 * Decodes base64 arriving in chunks that may end inside a four-character group. DecodeBytes
 * decodes the whole groups and keeps up to three characters in carry_ for the next call.
 * StartDecoding drops leftovers; FinishDecoding pads and decodes them.
 */
#include "mime/base64.h"

namespace qf::mime {
namespace {

const DecodeTable& Base64Table() {
  static const DecodeTable table = MakeDecodeTable(kBase64Alphabet);
  return table;
}

}  // namespace

EncoderMIME::EncoderMIME() : Encoder3to4(kBase64Alphabet, kBase64Fill) {}

DecoderMIME::DecoderMIME() : Decoder4to3(Base64Table(), kBase64Fill) {}

void DecoderMIMELineByLine::StartDecoding(platform::Stream& target) {
  DecoderMIME::StartDecoding(target);
  carry_.clear();
}

void DecoderMIMELineByLine::DecodeBytes(std::string_view chunk) {
  const std::size_t total = carry_.size() + chunk.size();
  const std::size_t decoded = total - total % 4;
  if (decoded == 0) {
    carry_.append(chunk);
    return;
  }
  // The group that joins the carry-over to this chunk, then the chunk's own groups.
  std::size_t from = 0;
  // With 2 carried and a chunk of 7, decoded is 8: 2 characters complete the carried group, 4
  // decode directly and 1 is carried on.
  std::size_t joined = 0;
  bool going = true;
  if (!carry_.empty()) {
    from = 4 - carry_.size();
    joined = 4;
    carry_.append(chunk.substr(0, from));
    going = AppendGroups(carry_, true, out_);
  }
  if (going) AppendGroups(chunk.substr(from, decoded - joined), true, out_);
  carry_.assign(chunk.substr(chunk.size() - total % 4));
  Flush();
}

void DecoderMIMELineByLine::FinishDecoding() {
  if (!carry_.empty()) {
    // Two leftovers "QQ" become "QQ==".
    carry_.resize(4, FillChar);
    AppendGroups(carry_, true, out_);
    carry_.clear();
    Flush();
  }
  DecoderMIME::FinishDecoding();
}

}  // namespace qf::mime
