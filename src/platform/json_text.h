#pragma once

#include <string>
#include <string_view>

namespace qf::platform {

// `text` as a JSON string, quotes included: '"' and '\' escaped, control
// characters as \u00NN, and bytes that are no UTF-8 as U+FFFD, so that any
// reader of JSON takes it.
std::string JsonString(std::string_view text);

}  // namespace qf::platform
