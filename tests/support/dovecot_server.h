#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "test_certificates.h"

namespace qf::test {

// A TCP port on the loopback interface that is free at the moment of asking.
std::uint16_t FreeLoopbackPort();
// True when something accepts connections on the loopback port.
bool AcceptsOnLoopback(std::uint16_t port);

// How a private Dovecot signs users in.
struct DovecotOptions {
  // TLS: the implicit-TLS port, and STARTTLS offered on the plain one. Without
  // it the server has no TLS at all.
  bool tls = true;
  // When set, tokens for XOAUTH2 and OAUTHBEARER are checked at this URL (an
  // OAuth 2.0 introspection endpoint, asked by POST); passwords as before.
  std::string oauth2_introspection_url;
};

// A private Dovecot for integration tests: its own configuration, users and
// maildirs in a temporary directory, listening on free loopback ports (plain
// IMAP and implicit TLS with the test certificate). Started by the constructor,
// stopped by its pid in the destructor; the system's Dovecot is never touched.
class DovecotServer {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "wonder land";

  DovecotServer() : DovecotServer(DovecotOptions()) {}
  explicit DovecotServer(const DovecotOptions& options);
  ~DovecotServer();
  DovecotServer(const DovecotServer&) = delete;
  DovecotServer& operator=(const DovecotServer&) = delete;

  // True when the dovecot binary is installed.
  static bool Available();

  std::uint16_t ImapPort() const { return imap_port_; }
  // 0 without TLS.
  std::uint16_t ImapsPort() const { return imaps_port_; }
  // The maildir of a user (created on first log-in; tests may create it first).
  std::string MailDir(const std::string& user) const;
  std::string LogText() const;
  // The log once it holds `text` (Dovecot writes a session's lines a moment
  // after the client sees them), or as it is after five seconds.
  std::string LogTextOnceItHolds(const std::string& text) const;
  // CPU seconds the server has used so far: every process of it that runs
  // (sessions among them) and every one its master has reaped.
  double CpuSeconds() const;

  // Creates a folder in a user's maildir; `stored_name` is the name as Dovecot
  // keeps it on disk (modified UTF-7, "." between hierarchy levels).
  void AddFolder(const std::string& user, const std::string& stored_name);
  // Delivers a message file (its bytes as given) into a folder ("" for INBOX);
  // with `maildir_flags` ("S" for seen, "RS" answered and seen, ...) it is
  // delivered as a message already looked at, holding those flags.
  void AddMessage(const std::string& user, const std::string& stored_folder, const std::string& content,
                  const std::string& maildir_flags = "");

 private:
  void WriteConfig();
  void WaitUntilListening();

  DovecotOptions options_;
  TempDir dir_;
  std::uint16_t imap_port_ = 0;
  std::uint16_t imaps_port_ = 0;
  pid_t pid_ = -1;
  int delivered_ = 0;
};

}  // namespace qf::test
