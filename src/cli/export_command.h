#pragma once

#include <string>
#include <vector>

namespace qf::cli {

// Exit statuses of quillfern-export.
inline constexpr int kExitAllExported = 0;
inline constexpr int kExitSomeSkipped = 1;
inline constexpr int kExitFailed = 2;
inline constexpr int kExitUsage = 64;
// Another export into the same directory kept it (EX_TEMPFAIL: try again later).
inline constexpr int kExitBusy = 75;

// Runs quillfern-export with the arguments (without the program name); returns
// the exit status.
int RunExportCommand(const std::vector<std::string>& args);

}  // namespace qf::cli
