#include "platform/stop_request.h"

#include <csignal>

namespace qf::platform {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void OnStopSignal(int signal) { stop_signal = signal; }

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in progress returns with EINTR and sees the request
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_signal != 0; }
int StopSignal() { return stop_signal; }
void ClearStopRequest() { stop_signal = 0; }

}  // namespace qf::platform
