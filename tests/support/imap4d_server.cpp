/*
 * Plays the part of inetd for imap4d: a thread accepts loopback connections and starts one imap4d
 * on each, with the socket as its standard input and output. Sessions run one after another, since
 * the thread waits for each to end before accepting the next. Folders are mbox files written
 * straight into the directory that the generated configuration names. The destructor stops the
 * thread by shutting the listener down.
 */
#include "imap4d_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace qf::test {
namespace {

constexpr const char* kImap4d = "/usr/sbin/imap4d";

// Starts imap4d on the accepted connection `fd` and waits for it to end.
void RunSession(int fd, const std::string& config) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The accepted socket is close-on-exec, but dup2 clears that on the copies, so the child keeps
  // just descriptors 0 and 1 of it.
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string config_arg = "--config-file=" + config;
  std::vector<char*> argv = {const_cast<char*>(kImap4d), const_cast<char*>("--no-config"), config_arg.data(),
                             const_cast<char*>("--inetd"), const_cast<char*>("--preauth"), nullptr};
  pid_t pid = -1;
  // The parent gives up its copy before waiting; otherwise the connection would stay open after
  // imap4d ends. If the spawn fails, closing it lets the client see the end at once.
  if (posix_spawn(&pid, kImap4d, &actions, nullptr, argv.data(), environ) == 0) {
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
  } else {
    ::close(fd);
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

bool Imap4dServer::Available() { return ::access(kImap4d, X_OK) == 0; }

Imap4dServer::Imap4dServer() {
  const std::string mail = dir_.Path() + "/mail";
  ::mkdir(mail.c_str(), 0700);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // a session can read it.
  std::ofstream(dir_.Path() + "/imap4d.conf") << "mailbox {\n  mailbox-pattern \"" << mail << "/INBOX\";\n};\n"
                                              << "namespace personal {\n  prefix \"\" {\n    directory \"" << mail
                                              << "\";\n    delimiter \"/\";\n  };\n};\n";
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_fd_, 4) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("imap4d listener could not be set up");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because Serve uses the listener and the configuration right away.
  thread_ = std::thread([this] { Serve(); });
}

Imap4dServer::~Imap4dServer() {
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  // Waits for a running session too, so a test must close its client before the server goes out of
  // scope.
  thread_.join();
}

void Imap4dServer::Serve() {
  const std::string config = dir_.Path() + "/imap4d.conf";
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;  // the listener was shut down
    RunSession(fd, config);
  }
}

void Imap4dServer::AddFolder(const std::string& name, const std::vector<std::string>& messages) {
  // Opening truncates: a second call with the same name replaces the folder. "Subject:
  // a\r\n\r\nx\r\n" is stored as its "From " line, "Subject: a", an empty line, "x" and the empty
  // line that parts it from the next message.
  std::ofstream mbox(dir_.Path() + "/mail/" + name, std::ios::binary);
  for (const std::string& message : messages) {
    mbox << "From sender@example.org Mon Dec 14 10:00:00 2026\n";
    // mbox keeps LF line ends; a body line beginning "From " would need quoting.
    for (char c : message) {
      if (c != '\r') mbox << c;
    }
    mbox << "\n";
  }
}

}  // namespace qf::test
