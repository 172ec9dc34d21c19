#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace qf::mime {

// Turns encoded bytes back into bytes, written to a target stream. A decoder
// lives for one decoding run: StartDecoding, any number of chunks, FinishDecoding.
class Decoder {
 public:
  virtual ~Decoder();
  // Attaches the stream that receives decoded bytes.
  virtual void StartDecoding(platform::Stream& target);
  // Writes out whatever the decoder still holds and detaches the target.
  virtual void FinishDecoding();
  // Decodes `count` bytes from the source's position (negative: all that
  // remain; more than remain: what remains) and writes the result to the target.
  virtual void DecodeChunk(platform::Stream& source, std::int64_t count);
  // Decodes the whole text as one chunk.
  void DecodeText(std::string_view text);

 protected:
  // Decodes one chunk; never called with an empty one.
  virtual void DecodeBytes(std::string_view chunk) = 0;
  platform::Stream& Target();

 private:
  platform::Stream* target_ = nullptr;
};

// Turns bytes into their encoded form.
class Encoder {
 public:
  virtual ~Encoder();
  // Encodes `count` bytes from the source's position (negative: all that
  // remain) and writes the result to the target.
  virtual void EncodeChunk(platform::Stream& source, platform::OutputStream& target, std::int64_t count);

 protected:
  // Encodes one chunk and appends the result to `out`; never called with an empty one.
  virtual void EncodeBytes(std::string_view chunk, std::string& out) = 0;
};

// Decodes the text with a new decoder of class D and returns the bytes.
template <typename D>
std::string DecodeTextWith(std::string_view text) {
  platform::MemoryStream target;
  D decoder;
  decoder.StartDecoding(target);
  decoder.DecodeText(text);
  decoder.FinishDecoding();
  return target.TakeData();
}

// Encodes `count` bytes of the source (negative: all that remain) into a string.
std::string EncodeToText(Encoder& encoder, platform::Stream& source, std::int64_t count);
// Encodes the text; an empty text gives an empty result.
std::string EncodeText(Encoder& encoder, std::string_view text);

}  // namespace qf::mime
