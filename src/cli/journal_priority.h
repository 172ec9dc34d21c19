#pragma once

#include <cstdio>
#include <string_view>

namespace qf::cli {

// Syslog priorities of the lines the commands print.
enum class LinePriority { kError = 3, kWarning = 4, kInfo = 6 };

// "<3>", "<4>" or "<6>" when `stream` is connected to the systemd journal
// (as JOURNAL_STREAM names it under a systemd service), so that the journal
// keeps each line's priority and can filter by it; empty elsewhere.
std::string_view JournalPrefix(std::FILE* stream, LinePriority priority);

}  // namespace qf::cli
