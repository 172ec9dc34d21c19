#pragma once

#include <string>
#include <string_view>

namespace qf::platform {

// The text with every control character written out, so that what a server
// or a file put into a name or a message cannot move a terminal's cursor,
// change its colours or start a new line of the log: C0 controls and DEL as
// "\xNN", C1 controls (U+0080 to U+009F, which some terminals obey as
// escapes) as "\u00NN". Everything else, UTF-8 included, stays.
std::string VisibleText(std::string_view text);

}  // namespace qf::platform
