#include "platform/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace qf::platform {
namespace {

volatile std::sig_atomic_t stop_signal = 0;
// The self-pipe: the handler writes a byte that wakes any wait polling its
// read end, so a signal that comes between a check and a wait is not missed.
int wake_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  stop_signal = signal;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallStopSignalHandlers() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in progress returns with EINTR and sees the request
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_signal != 0; }
int StopSignal() { return stop_signal; }
int StopWakeFd() { return wake_pipe[0]; }
void ClearStopRequest() {
  stop_signal = 0;
  char bytes[64];
  if (wake_pipe[0] >= 0) {
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
  }
}

}  // namespace qf::platform
