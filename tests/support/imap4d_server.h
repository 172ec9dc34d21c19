#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "test_certificates.h"

namespace qf::test {

// GNU Mailutils imap4d as a second real IMAP server: a loopback listener that
// starts one `imap4d --inetd --preauth` per connection, on the connection, with
// its own configuration and mbox folders in a temporary directory. The session
// starts logged in as the user running the test. It sends what Dovecot does not:
// folder names with '"' or '\' as literals, and untagged FETCH lines of its own.
class Imap4dServer {
 public:
  Imap4dServer();
  ~Imap4dServer();
  Imap4dServer(const Imap4dServer&) = delete;
  Imap4dServer& operator=(const Imap4dServer&) = delete;

  // True when the imap4d binary is installed.
  static bool Available();

  std::uint16_t Port() const { return port_; }
  // Creates an mbox folder `name` (as stored, modified UTF-7) holding `messages`
  // (each with LF or CR LF line ends); "INBOX" is the inbox.
  void AddFolder(const std::string& name, const std::vector<std::string>& messages);

 private:
  void Serve();

  TempDir dir_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace qf::test
