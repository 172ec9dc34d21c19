#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "message/message.h"
#include "message_file/message_decoder.h"
#include "message_file/message_stream_io_handler.h"

namespace qf::message_file {

// The registered kinds of part in the order they are asked: MIME, then UUE.
const std::vector<std::unique_ptr<MessageDecoderInfo>>& MessageDecoderRegistry();

// The decoder for the part that `line` starts: the first registered kind that
// recognises it wins.
std::unique_ptr<MessageDecoder> TryStartPart(MessageStreamIOHandler& source, message::Message& record,
                                             std::string_view line);

}  // namespace qf::message_file
