// quillfern-restore: exported messages back into a folder, from a script.
#include <string>
#include <vector>

#include "cli/restore_command.h"

int main(int argc, char* argv[]) {
  return qf::cli::RunRestoreCommand(std::vector<std::string>(argv + 1, argv + argc));
}
