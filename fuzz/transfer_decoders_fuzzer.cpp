// Every transfer decoder over any bytes, fed in chunks of any size. BinHex may
// report a missing colon; nothing else may go wrong.
#include <memory>

#include "fuzz_input.h"
#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/quoted_printable.h"
#include "mime/uuencode.h"
#include "platform/stream.h"

namespace {

std::unique_ptr<qf::mime::Decoder> MakeDecoder(unsigned which) {
  using namespace qf::mime;
  switch (which % 6) {
    case 0: return std::make_unique<DecoderMIME>();
    case 1: return std::make_unique<DecoderMIMELineByLine>();
    case 2: return std::make_unique<DecoderQuotedPrintable>();
    case 3: return std::make_unique<DecoderUUE>();
    case 4: return std::make_unique<DecoderXXE>();
    default: return std::make_unique<DecoderBinHex4>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  std::string_view text = fuzz::Text(data, size);
  const unsigned selector = fuzz::TakeSelector(text);
  const std::size_t chunk = 1 + (selector >> 3) * 13;  // 1 to 404 bytes
  const std::unique_ptr<mime::Decoder> decoder = MakeDecoder(selector & 7);
  platform::MemoryStream target;
  try {
    decoder->StartDecoding(target);
    for (std::size_t at = 0; at < text.size(); at += chunk) decoder->DecodeText(text.substr(at, chunk));
    decoder->FinishDecoding();
  } catch (const mime::MissingColonError&) {
  }
  return 0;
}
