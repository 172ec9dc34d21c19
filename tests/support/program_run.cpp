/*
 * Spawns a child with its standard streams redirected, then reaps it and reads back the files it
 * wrote, so both calls need the same directory.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "file_text.h"

extern char** environ;

namespace qf::test {

pid_t SpawnProgram(std::vector<std::string> argv_words, const std::string& dir) {
  std::vector<char*> argv;
  for (std::string& a : argv_words) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // Failure comes back as the return value, and pid is set to -1 so that WaitProgram can recognise
  // it.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

ProgramOutcome WaitProgram(pid_t pid, const std::string& dir) {
  ProgramOutcome outcome;
  int status = 0;
  // Without the pid check, waitpid(-1) would reap any child. A child killed by a signal keeps the
  // status at -1.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.out = FileText(dir + "/out");
  outcome.err = FileText(dir + "/err");
  return outcome;
}

}  // namespace qf::test
