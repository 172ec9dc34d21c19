/*
 * Drives encoding and decoding over streams: the public calls read a chunk and hand it to the
 * virtual EncodeBytes or DecodeBytes, which do the actual coding.
 */
#include "mime/codec.h"

#include "platform/error.h"

namespace qf::mime {

Decoder::~Decoder() = default;

void Decoder::StartDecoding(platform::Stream& target) { target_ = &target; }

// The target is borrowed, so it must outlive the run. An override that still holds decoded bytes
// has to write them before calling this one, since Target() throws once the pointer is null.
void Decoder::FinishDecoding() { target_ = nullptr; }

void Decoder::DecodeChunk(platform::Stream& source, std::int64_t count) {
  std::string scratch;
  const std::string_view chunk = source.ReadView(count, scratch);
  if (!chunk.empty()) DecodeBytes(chunk);
}

void Decoder::DecodeText(std::string_view text) {
  if (!text.empty()) DecodeBytes(text);
}

platform::Stream& Decoder::Target() {
  if (target_ == nullptr) throw platform::Error("Decoding has not been started");
  return *target_;
}

Encoder::~Encoder() = default;

void Encoder::EncodeChunk(platform::Stream& source, platform::OutputStream& target, std::int64_t count) {
  std::string scratch;
  const std::string_view chunk = source.ReadView(count, scratch);
  // Returning here leaves the target untouched, without even an empty write.
  if (chunk.empty()) return;
  std::string out;
  EncodeBytes(chunk, out);
  target.Write(out);
}

std::string EncodeToText(Encoder& encoder, platform::Stream& source, std::int64_t count) {
  platform::MemoryStream target;
  encoder.EncodeChunk(source, target, count);
  return target.TakeData();
}

std::string EncodeText(Encoder& encoder, std::string_view text) {
  if (text.empty()) return {};
  platform::ViewStream source(text);
  return EncodeToText(encoder, source, -1);
}

}  // namespace qf::mime
