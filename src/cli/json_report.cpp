/*
 * Builds the JSON report of a run by joining strings from the inside out. The counts are written
 * by one helper, used for the totals and again for each folder, so both levels have the same keys.
 * Free text goes through JsonString for quoting, while the fixed words for results and endings are
 * put between quotes directly.
 */
#include "cli/json_report.h"

#include <cstdio>

#include "platform/json_text.h"

namespace qf::cli {
namespace {

using exporter::ExportCounts;
using exporter::FolderReport;
using platform::JsonString;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The counts every level of the report has.
std::string Counts(const ExportCounts& c) {
  // A run of members without enclosing braces or a trailing comma, so that the caller can splice
  // it into its own object. Two counters are added up under "not_exported": 2 and 3 there are
  // reported as 5.
  return "\"exported\":" + std::to_string(c.Exported) +
         ",\"left_out\":{\"exported_before\":" + std::to_string(c.ExportedBefore) +
         ",\"too_large\":" + std::to_string(c.TooLarge) +
         ",\"older_than_filter\":" + std::to_string(c.OlderThanFilter) + ",\"no_date\":" + std::to_string(c.NoDate) +
         "},\"failed\":" + std::to_string(c.Failed) +
         ",\"not_exported\":" + std::to_string(c.NotExported + c.NotExportedLost) +
         ",\"bytes\":" + std::to_string(c.Bytes) + ",\"seconds\":" + Number(c.Seconds) +
         ",\"reconnects\":" + std::to_string(c.Reconnects);
}

const char* ResultName(FolderReport::Outcome outcome) {
  switch (outcome) {
    case FolderReport::Outcome::kExported:
      return "exported";
    case FolderReport::Outcome::kNotOpened:
      return "not opened";
    case FolderReport::Outcome::kFailed:
      return "failed";
    case FolderReport::Outcome::kNotReached:
      return "not reached";
  }
  // Reached only for a value outside the four cases above.
  return "";
}

std::string Folder(const FolderReport& f) {
  std::string warnings;
  // The text is still empty before the first warning, so a comma goes in front of the later ones
  // only.
  for (const std::string& w : f.Warnings) warnings += (warnings.empty() ? "" : ",") + JsonString(w);
  return "{\"folder\":" + JsonString(f.Folder) + ",\"archive\":" + JsonString(f.Archive) +
         ",\"format\":" + JsonString(f.Format) + ",\"result\":\"" + ResultName(f.Result) +
         "\",\"complete\":" + (f.Complete ? "true" : "false") + "," + Counts(f.Counts) + ",\"warnings\":[" + warnings +
         "],\"error\":" + JsonString(f.Error) + "}";
}

const char* Ended(const exporter::FolderExportsResult& result, bool stopped, const std::string& reason) {
  // The order of the tests sets the precedence: a stop hides a lost connection, and both hide the
  // reason, which the report still carries in its own member.
  if (stopped || result.End == exporter::ExportEnd::kStopped) return "stopped";
  if (result.End == exporter::ExportEnd::kConnectionLost) return "connection lost";
  return reason.empty() ? "finished" : "failed";
}

}  // namespace

std::string JsonReport(const exporter::FolderExportsResult& result, int status, bool stopped,
                       const std::string& reason) {
  std::string folders;
  for (const FolderReport& f : result.Folders) folders += (folders.empty() ? "" : ",") + Folder(f);
  return "{\"status\":" + std::to_string(status) + ",\"ended\":\"" + Ended(result, stopped, reason) +
         "\",\"reason\":" + JsonString(reason) + "," + Counts(result.Total) + ",\"folders\":[" + folders + "]}";
}

}  // namespace qf::cli
