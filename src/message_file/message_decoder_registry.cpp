// The kinds of part the reader knows. The decoders build on the base in
// message_decoder.h; only this file knows them all, so the arrows run one way:
// base <- MIME, UUE <- registry <- reader.
#include "message_file/message_decoder_registry.h"

#include "message_file/message_decoder_mime.h"
#include "message_file/message_decoder_uue.h"

namespace qf::message_file {

const std::vector<std::unique_ptr<MessageDecoderInfo>>& MessageDecoderRegistry() {
  static const std::vector<std::unique_ptr<MessageDecoderInfo>> registry = [] {
    std::vector<std::unique_ptr<MessageDecoderInfo>> kinds;
    kinds.push_back(std::make_unique<MessageDecoderInfoMIME>());
    kinds.push_back(std::make_unique<MessageDecoderInfoUUE>());
    return kinds;
  }();
  return registry;
}

std::unique_ptr<MessageDecoder> TryStartPart(MessageStreamIOHandler& source, message::Message& record,
                                             std::string_view line) {
  for (const auto& info : MessageDecoderRegistry()) {
    if (auto decoder = info->TryStartPart(source, record, line)) return decoder;
  }
  return nullptr;
}

}  // namespace qf::message_file
