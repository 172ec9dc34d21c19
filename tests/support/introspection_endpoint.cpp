/*
 * Runs the introspection script as a child process on a free port. The constructor waits up to
 * five seconds (500 times 10 ms) for it to accept connections, so that Url can be used at once;
 * the destructor ends and reaps it.
 */
#include "introspection_endpoint.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "dovecot_server.h"
#include "program_run.h"

namespace qf::test {

IntrospectionEndpoint::IntrospectionEndpoint() : port_(FreeLoopbackPort()) {
  pid_ = SpawnProgram({"/usr/bin/python3", QF_TEST_SUPPORT_DIR "/oauth2_introspection.py", std::to_string(port_)},
                      dir_.Path());
  for (int i = 0; i < 500 && !AcceptsOnLoopback(port_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

IntrospectionEndpoint::~IntrospectionEndpoint() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string IntrospectionEndpoint::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/introspect"; }

}  // namespace qf::test
