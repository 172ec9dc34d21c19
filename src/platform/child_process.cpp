#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/deadline.h"
#include "platform/error.h"
#include "platform/scope_guard.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"
#include "platform/transport_limits.h"

extern char** environ;

namespace qf::platform {
namespace {

// The most a program may write before its first line end.
constexpr std::size_t kMaxLine = 64 * 1024;

class CommandSplitter {
 public:
  explicit CommandSplitter(const std::string& text) : text_(text) {}

  std::vector<std::string> Split() {
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == ' ' || c == '\t' || c == '\n') {
        EndWord();
      } else if (c == '\'') {
        in_word_ = true;
        TakeQuoted('\'');
      } else if (c == '"') {
        in_word_ = true;
        TakeQuoted('"');
      } else if (c == '\\' && at_ < text_.size()) {
        Add(text_[at_++]);
      } else {
        Add(c);
      }
    }
    EndWord();
    if (words_.empty()) throw Error("The command is empty.");
    return std::move(words_);
  }

 private:
  void Add(char c) {
    word_ += c;
    in_word_ = true;
  }
  void EndWord() {
    if (in_word_) words_.push_back(std::move(word_));
    word_.clear();
    in_word_ = false;
  }
  void TakeQuoted(char quote) {
    for (;;) {
      if (at_ >= text_.size()) throw Error(std::string("The command has an unclosed ") + quote + " quote.");
      const char c = text_[at_++];
      if (c == quote) return;
      if (quote == '"' && c == '\\' && at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\\')) {
        word_ += text_[at_++];
      } else {
        word_ += c;
      }
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string word_;
  bool in_word_ = false;
  std::vector<std::string> words_;
};

// The longest wait between two calls of the caller's `while_waiting`.
constexpr int kBreatheMs = 50;

// A signal, or the thread's owner between two slices of a wait (the window's
// Disconnect or Esc), asks the wait for a helper to end; the owner's request
// holds until the next helper runs.
thread_local bool owner_stopped = false;
bool Stopping() {
  if (!owner_stopped && StopBetweenSlices()) owner_stopped = true;
  return owner_stopped || StopRequested();
}

// Reads from `fd` until a line end, the end of the output or the deadline.
// Returns false on timeout or stop.
bool ReadFirstLine(int fd, const Deadline& deadline, std::string& line, bool& complete,
                   const std::function<void()>& while_waiting) {
  char buffer[4096];
  for (;;) {
    if (Stopping()) return false;
    pollfd p{fd, POLLIN, 0};
    // In slices while the caller breathes or its owner may stop it.
    const int wait_ms = while_waiting ? std::min(deadline.RemainingMs(), kBreatheMs) : WaitSliceMs(deadline.RemainingMs());
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && deadline.RemainingMs() > 0) {
      if (while_waiting) while_waiting();
      continue;
    }
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // the end of the output
    const std::size_t before = line.size();
    line.append(buffer, static_cast<std::size_t>(n));
    const std::size_t lf = line.find('\n', before);
    if (lf != std::string::npos) {
      line.resize(lf);
      complete = true;
      return true;
    }
    if (line.size() > kMaxLine) return true;
  }
}

// How long a helper that has written its line may take to end; one that
// goes on longer (a helper that stays to refresh its tokens) is left alone.
constexpr int kGraceAfterLineMs = 2000;

// What waiting for the child found.
enum class Exit { kEnded, kRunning, kKilled };

// Waits for the child to end until the deadline. Then, with `kill`, ends it
// and everything it started (its process group) by force; otherwise leaves
// it running.
Exit WaitForExit(pid_t pid, const Deadline& deadline, bool kill, int& status) {
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return Exit::kEnded;
    if (done < 0 && errno != EINTR) return Exit::kKilled;
    const bool stopping = Stopping();
    if (deadline.RemainingMs() == 0 || stopping) {
      if (!kill && !stopping) return Exit::kRunning;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return Exit::kKilled;
    }
    ::usleep(10000);
  }
}

// Spawn attributes: a process group of its own (so that a timeout ends the
// helper with all it started), the default action for every signal that
// stops or ends a program, and no blocked signals.
struct HelperAttributes {
  HelperAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~HelperAttributes() { posix_spawnattr_destroy(&attributes); }
  posix_spawnattr_t attributes;
};

}  // namespace

std::vector<std::string> SplitCommandWords(const std::string& text) { return CommandSplitter(text).Split(); }

std::string RunForFirstLine(const std::vector<std::string>& words, int limit_ms,
                            const std::function<void()>& while_waiting) {
  if (words.empty()) throw Error("The command is empty.");
  const std::string& program = words.front();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw Error("Could not run " + program + ": " + std::strerror(errno));
  const ScopeExit close_read([&] { ::close(pipe_fds[0]); });
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  HelperAttributes helper;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &helper.attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) throw Error("Could not run " + program + ": " + std::strerror(spawned));
  const Deadline deadline = Deadline::After(limit_ms);
  owner_stopped = false;
  std::string line;
  bool complete = false;
  const bool in_time = ReadFirstLine(pipe_fds[0], deadline, line, complete, while_waiting);
  // With its line written, the helper gets a short grace to end and report
  // how it went; without it, the rest of the limit.
  int status = 0;
  const Exit exit = in_time && complete
                        ? WaitForExit(pid, Deadline::After(std::min(kGraceAfterLineMs, deadline.RemainingMs())), false,
                                      status)
                        : WaitForExit(pid, deadline, true, status);
  if (!in_time || exit == Exit::kKilled) {
    if (StopRequested() || owner_stopped) throw Error(kStoppedText);
    throw Error(program + " did not finish within " + DescribeDuration(limit_ms) + ".");
  }
  if (exit == Exit::kEnded && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    throw Error(program + " failed (" +
                (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                   : "ended by signal " + std::to_string(WTERMSIG(status))) +
                ").");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line.size() > kMaxLine) throw Error(program + " wrote no line to its output.");
  return line;
}

}  // namespace qf::platform
