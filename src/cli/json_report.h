#pragma once

#include <string>

#include "exporter/folder_exports.h"

namespace qf::cli {

// The report of a run for machines: one JSON object on one line. `status`
// is the exit status; `reason` what ended the run early, when something did.
//   {"status": 0, "ended": "finished", "reason": "", "exported": 12, ...,
//    "folders": [{"folder": "INBOX", "archive": "...", "format": "eml",
//                 "result": "exported", "complete": true, "exported": 12,
//                 "left_out": {...}, "failed": 0, ..., "warnings": [...],
//                 "error": ""}]}
// "ended" is "finished", "stopped", "connection lost" or "failed".
std::string JsonReport(const exporter::FolderExportsResult& result, int status, bool stopped,
                       const std::string& reason);

}  // namespace qf::cli
