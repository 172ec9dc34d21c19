#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "message/message.h"

namespace qf::message {

// The CHARSET parameter of a Content-Type value, upper-cased.
std::string CharsetFromContentType(std::string_view value);
// The BOUNDARY parameter of a Content-Type value, its case kept.
std::string BoundaryFromContentType(std::string_view value);
// The priority a Priority or X-Priority value names ("urgent", "non-priority",
// or a number 1-5); an 8-bit value without range check, so "0" gives 255.
MessagePriority PriorityFromText(std::string_view value);
// The comma-separated items of a Newsgroups value (commas inside one pair of
// double quotes do not split).
void SplitNewsgroups(std::vector<std::string>& list, std::string_view value);

}  // namespace qf::message
