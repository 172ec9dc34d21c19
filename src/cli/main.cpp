// quillfern-export: the export of the window, from a script or a timer.
#include <string>
#include <vector>

#include "cli/export_command.h"

int main(int argc, char* argv[]) {
  return qf::cli::RunExportCommand(std::vector<std::string>(argv + 1, argv + argc));
}
