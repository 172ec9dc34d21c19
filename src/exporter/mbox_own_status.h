#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qf::exporter {

// In an mbox the Status and X-Status lines say the server's flags, as mail
// programs read them there. A message that carries such lines of its own
// keeps them apart under a prefix: "Status: RO" becomes
// "X-Quillfern-Kept-Status: RO". A field that already bears the prefix gets
// one more, so that taking one off gives every line back as it was.
inline constexpr std::string_view kKeptFieldPrefix = "X-Quillfern-Kept-";

// How many kept prefixes the header line `line` bears before "Status:" or
// "X-Status:" (any case): 0 for a status line itself; none for any other line.
std::optional<std::size_t> StatusFieldPrefixes(std::string_view line);

}  // namespace qf::exporter
