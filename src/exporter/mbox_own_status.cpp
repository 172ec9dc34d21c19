/*
 * Strips kept prefixes one at a time, ignoring case, and counts them: "X-Quillfern-Kept-Status:
 * RO" gives 1, a prefixed "Subject:" gives none.
 */
#include "exporter/mbox_own_status.h"

#include "platform/text.h"

namespace qf::exporter {

std::optional<std::size_t> StatusFieldPrefixes(std::string_view line) {
  std::size_t prefixes = 0;
  while (platform::StartsWithNoCase(line, kKeptFieldPrefix)) {
    line.remove_prefix(kKeptFieldPrefix.size());
    ++prefixes;
  }
  if (platform::StartsWithNoCase(line, "Status:") || platform::StartsWithNoCase(line, "X-Status:")) return prefixes;
  return std::nullopt;
}

}  // namespace qf::exporter
