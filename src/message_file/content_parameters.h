#pragma once

#include <string>
#include <string_view>

#include "message/message_part.h"

namespace qf::message_file {

// `value` without the parameter `name` (its whole name, ignoring case, in any
// of its RFC 2231 forms too: name*, name*0, name*1*, ...): what stood before
// it, and what follows the first ";" after it that is not inside double
// quotes; with no such ";", the rest goes and one trailing ";" is dropped.
// 'text/plain; charset=x; format=flowed' gives 'text/plain;  format=flowed'.
std::string RemoveParameter(std::string_view value, std::string_view name);

// The part's Content-Type with every parameter it was received with, when its
// header line still names the part's media type; else just the media type.
std::string FullContentType(const message::MessagePart& part);

}  // namespace qf::message_file
