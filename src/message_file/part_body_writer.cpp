#include "message_file/part_body_writer.h"

#include <array>

#include "mime/base64.h"
#include "mime/base64_vector.h"
#include "mime/binhex.h"
#include "mime/quoted_printable.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {

// Characters of base64 lines decoded in one go.
constexpr std::size_t kBase64Batch = 1 << 16;

// The bytes a base64 line may hold: the alphabet, padding and blanks.
constexpr std::array<bool, 256> Base64LineBytes() {
  std::array<bool, 256> ok{};
  for (int c = 'A'; c <= 'Z'; ++c) ok[c] = ok[c - 'A' + 'a'] = true;
  for (int c = '0'; c <= '9'; ++c) ok[c] = true;
  for (const char c : {'+', '/', '=', ' ', '\t', '\r'}) ok[static_cast<unsigned char>(c)] = true;
  return ok;
}

// True when the line holds nothing but the base64 alphabet, padding and
// blanks: attachments are megabytes of such lines.
bool IsBase64Line(std::string_view line) {
  static constexpr std::array<bool, 256> kOk = Base64LineBytes();
  std::size_t i = mime::Base64LineBytesPrefix(line.data(), line.size());
  unsigned bad = 0;
  for (; i < line.size(); ++i) bad |= !kOk[static_cast<unsigned char>(line[i])];
  return bad == 0;
}

}  // namespace

PartBodyWriter::PartBodyWriter(platform::Stream& target, const mime::TransferEncoding& encoding, bool text_target,
                               bool has_boundary)
    : target_(target), binary_(encoding == mime::TransferEncodingKind::kBinary) {
  switch (encoding.Kind()) {
    case mime::TransferEncodingKind::kBase64:
      codec_ = Codec::kBase64;
      decoder_ = std::make_unique<mime::DecoderMIMELineByLine>();
      break;
    case mime::TransferEncodingKind::kQuotedPrintable:
      codec_ = Codec::kQuotedPrintable;
      decoder_ = std::make_unique<mime::DecoderQuotedPrintable>();
      break;
    case mime::TransferEncodingKind::kBinHex:
      codec_ = Codec::kBinHex;
      decoder_ = std::make_unique<mime::DecoderBinHex4>();
      break;
    default:
      break;  // the lines are the data
  }
  if (decoder_) decoder_->StartDecoding(target_);
  ends_between_lines_ = has_boundary && (binary_ || !text_target);
}

PartBodyWriter::~PartBodyWriter() = default;

template <typename F>
void PartBodyWriter::Guard(F&& step) {
  if (failure_) return;
  try {
    step();
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void PartBodyWriter::Emit(std::string_view line, bool line_end) {
  Guard([&] {
    if (codec_ == Codec::kQuotedPrintable) {
      // The line and its end go in one chunk: a soft break "=" at the end of
      // the line must see the line end it swallows.
      scratch_.assign(line);
      if (line_end) scratch_.append("\r\n");
      decoder_->DecodeText(scratch_);
    } else {
      target_.Write(line);
      if (line_end) target_.Write("\r\n", 2);
    }
  });
}

void PartBodyWriter::AddLine(std::string_view line) {
  switch (codec_) {
    case Codec::kBinHex:
      collected_.append(line).append("\r\n");
      return;
    case Codec::kBase64:
      // Base64 data ends at the first line that is not base64 (text after a
      // closing boundary that was not recognised, say).
      if (base64_ended_ || !IsBase64Line(line)) {
        base64_ended_ = true;
        return;
      }
      // Lines are decoded in batches: one decoder call and one write for many
      // lines. A line with padding ends its batch, as it would end the line.
      pending_.append(line);
      if (pending_.size() >= kBase64Batch || line.find('=') != std::string_view::npos) FlushBase64();
      return;
    case Codec::kNone:
    case Codec::kQuotedPrintable:
      if (!ends_between_lines_) {
        Emit(line, true);
        return;
      }
      if (held_) Emit(*held_, true);
      held_ = line;
      return;
  }
}

void PartBodyWriter::FlushBase64() {
  if (!pending_.empty()) Guard([&] { decoder_->DecodeText(pending_); });
  pending_.clear();
}

std::exception_ptr PartBodyWriter::Finish(bool end_of_message) {
  FlushBase64();
  if (held_) Emit(*held_, end_of_message && !binary_);
  held_.reset();
  if (codec_ == Codec::kBinHex) Guard([&] { decoder_->DecodeText(collected_); });
  if (decoder_) Guard([&] { decoder_->FinishDecoding(); });
  return failure_;
}

}  // namespace qf::message_file
