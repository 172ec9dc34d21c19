#pragma once

#include <string>
#include <string_view>

namespace qf::message {

// Breaks `text` for lines of about `max_column` characters by inserting
// `break_string` after a break character (outside double quotes) once the
// column passes the limit; a break string already in the text (compared
// ignoring case) is kept and counts as a break. Blanks, CR and LF that follow
// a break stay at the start of the next segment. A line with no break
// character beyond the limit stays long.
std::string WrapText(std::string_view text, std::string_view break_string,
                     std::string_view break_chars, int max_column);

}  // namespace qf::message
