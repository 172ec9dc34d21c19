#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qf::test {

// How a program run ended: its exit status (-1 when it did not exit) and what
// it wrote.
struct ProgramOutcome {
  int status = -1;
  std::string out, err;
};

// Starts `argv` (argv[0] a path) with no input; its output and error go to the
// files "out" and "err" in `dir`. Returns the pid, -1 when it cannot start.
pid_t SpawnProgram(std::vector<std::string> argv, const std::string& dir);
// Waits for a program started by SpawnProgram and reads what it wrote.
ProgramOutcome WaitProgram(pid_t pid, const std::string& dir);

}  // namespace qf::test
