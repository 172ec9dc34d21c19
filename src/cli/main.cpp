// quillfern-export: the export of the window, from a script or a timer.
#include <string>
#include <vector>

#include "cli/export_command.h"
#include "platform/core_dumps.h"

int main(int argc, char* argv[]) {
  qf::platform::DisableCoreDumps();
  return qf::cli::RunExportCommand(std::vector<std::string>(argv + 1, argv + argc));
}
