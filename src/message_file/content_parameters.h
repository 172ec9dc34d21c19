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

// `type` with its charset parameter as is when it names `charset` (ignoring
// case), else with it replaced by `separator` + 'charset="<charset>"'.
std::string WithCharset(const std::string& type, const std::string& charset, std::string_view separator);

// A parameter value in double quotes, with "\\" and '"' escaped.
std::string QuotedParameter(std::string_view value);

// Parameter `name` for a UTF-8 value as RFC 2231 writes it: name="value" for
// printable ASCII, otherwise name*=UTF-8''%XX..., cut into continuations
// (name*0*=, name*1*=, ...) each on a line of its own after `fold`.
std::string ExtendedParameter(std::string_view name, std::string_view value, std::string_view fold);

// The part's Content-Type with every parameter it was received with, when its
// header line still names the part's media type; else just the media type.
std::string FullContentType(const message::MessagePart& part);

}  // namespace qf::message_file
