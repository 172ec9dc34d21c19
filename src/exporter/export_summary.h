#pragma once

#include <cstdint>
#include <string>

#include "exporter/format_text.h"

namespace qf::exporter {

// What export runs did, message by message, for the summary at their end.
struct ExportCounts {
  int Exported = 0;
  int TooLarge = 0;        // left out: over the size limit
  int OlderThanFilter = 0; // left out: not later than the date filter
  int NoDate = 0;          // left out: no readable date under a filter
  int ExportedBefore = 0;  // left out: in the export directory's state
  int Failed = 0;          // a header or the whole message could not be fetched
  int NotExported = 0;     // listed, but the run was stopped before them
  int NotExportedLost = 0; // listed, but the connection was lost before them
  int Reconnects = 0;      // times the run connected again after losing the connection
  std::int64_t Bytes = 0;  // message bytes received for the files written
  double Seconds = 0;

  ExportCounts& operator+=(const ExportCounts& other);
};

// "Summary: 12 exported; left out: 2 too large, 5 exported before; 1 failed;
// 4.2 s, 3.1 MB/s." — parts with nothing to tell are left out.
std::string FormatExportSummary(const LocaleFormats& locale, const ExportCounts& counts);

}  // namespace qf::exporter
