// quillfern-restore: exported messages back into a folder, from a script.
#include <string>
#include <vector>

#include "cli/restore_command.h"
#include "platform/core_dumps.h"

int main(int argc, char* argv[]) {
  qf::platform::DisableCoreDumps();
  return qf::cli::RunRestoreCommand(std::vector<std::string>(argv + 1, argv + argc));
}
