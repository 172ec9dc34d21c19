// quillfern-export run as a program against the private Dovecot: folder list,
// export, exit statuses, and a password that never shows in its output.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <utime.h>
#include <sstream>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "test_certificates.h"
#include "dovecot_server.h"
#include "scripted_server.h"
#include <csignal>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include "file_text.h"
#include "program_run.h"
#include "exporter/archive_manifest.h"
#include "restore/restore_journal.h"
#include "restore/restore_run.h"
#include "platform/directory_lock.h"
#include "platform/secret_protection.h"

extern char** environ;

namespace qf::cli {
namespace {

namespace fs = std::filesystem;

using Outcome = test::ProgramOutcome;

constexpr int kBigCount = 24;
constexpr int kManyCount = 150;  // enough that one folder is fetched over several connections

// A loopback port that nothing listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}
std::string BigMessage(int i) {
  std::string text = "Subject: big " + std::to_string(i) + "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\n";
  for (int line = 0; line < 400; ++line) text += "line " + std::to_string(line) + " of message " + std::to_string(i) + "\r\n";
  return text;
}

class ExportCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::DovecotServer();
    for (int i = 1; i <= 3; ++i) {
      server_->AddMessage(test::DovecotServer::kUser, "",
                          "Subject: m" + std::to_string(i) + "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\nbody\r\n");
    }
    server_->AddFolder(test::DovecotServer::kUser, "Work");
    server_->AddMessage(test::DovecotServer::kUser, "Work", "Subject: w\r\n\r\nwork\r\n");
    // What a rewrite would change: no Date, dot lines, a last line without its
    // end, an encoded word the writer would fold anew, trailing blanks.
    server_->AddFolder(test::DovecotServer::kUser, "Exact");
    for (const char* text :
         {"Subject: no date\r\n\r\n.\r\n..two\r\nend without line end",
          "Subject: =?utf-8?q?caf=C3=A9?=   \r\nDate: Wed, 2 Dec 2026 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=b\r\n\r\npreamble\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
          "x   \r\n\r\n--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "AAEC\r\n--b--\r\nepilogue\r\n"}) {
      server_->AddMessage(test::DovecotServer::kUser, "Exact", text);
    }
    // Enough bytes that a connection cut after some of them ends mid-export.
    server_->AddFolder(test::DovecotServer::kUser, "Big");
    for (int i = 1; i <= kBigCount; ++i) server_->AddMessage(test::DovecotServer::kUser, "Big", BigMessage(i));
    // For the archives: flags, "From " lines to quote, a last line without its end.
    server_->AddFolder(test::DovecotServer::kUser, "Archive");
    for (const auto& [flags, body] : std::vector<std::pair<std::string, std::string>>{
             {"RS", "From the start\r\n>From quoted\r\n"}, {"F", "x\r\n>>From here\r\nFrom"}, {"DT", "no end"}}) {
      server_->AddMessage(test::DovecotServer::kUser, "Archive",
                          "Return-Path: <bounce@example.org>\r\nFrom: Ann <ann@example.org>\r\nSubject: " + flags +
                              "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\n" + body,
                          flags);
    }
    // Dates the server received them on that no run of the tests can meet by chance.
    std::time_t received = 1764579600;  // 2025-12-01 09:00 UTC
    for (const auto& entry : fs::directory_iterator(server_->MailDir(test::DovecotServer::kUser) + "/.Archive/cur")) {
      const ::utimbuf times{received, received};
      ::utime(entry.path().c_str(), &times);
      received += 3601;
    }
    server_->AddFolder(test::DovecotServer::kUser, "Many");
    for (int i = 1; i <= kManyCount; ++i) {
      server_->AddMessage(test::DovecotServer::kUser, "Many",
                          "Subject: many " + std::to_string(i) + "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\n" +
                              std::string(static_cast<std::size_t>(1000 + 37 * i), 'm') + "\r\n");
    }
    // For only-new after an export without it: one message with a Message-ID, one without.
    server_->AddFolder(test::DovecotServer::kUser, "Adopt");
    server_->AddMessage(test::DovecotServer::kUser, "Adopt",
                        "Message-ID: <a1@example.org>\r\nSubject: with id\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\nx\r\n");
    server_->AddMessage(test::DovecotServer::kUser, "Adopt", "Subject: no id\r\n\r\n=?x\r\n");
    // Another folder's copy of Adopt's first message: the same Message-ID, other bytes.
    server_->AddFolder(test::DovecotServer::kUser, "Twin");
    server_->AddMessage(test::DovecotServer::kUser, "Twin",
                        "Message-ID: <a1@example.org>\r\nSubject: twin\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\ny\r\n");
    // One message read and answered, one flagged, one new.
    server_->AddFolder(test::DovecotServer::kUser, "Fresh");
    for (const char* flags : {"RS", "F", ""}) {
      server_->AddMessage(test::DovecotServer::kUser, "Fresh",
                          std::string("Subject: fresh ") + flags + "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\nx\r\n",
                          flags);
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    dir_ = temp_.Path();
    std::ofstream(dir_ + "/password") << test::DovecotServer::kPassword << "\n";
    ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);  // the restores' journals
  }

  // Starts the command with the given arguments after host, port and user;
  // its output goes to files in the test's directory.
  pid_t Spawn(std::vector<std::string> args, bool with_password = true, bool with_account = true,
              const char* program = QF_EXPORT_BINARY) {
    std::vector<std::string> all = {program};
    if (with_account) {
      all.insert(all.end(), {"--host", "127.0.0.1", "--port", std::to_string(server_->ImapPort()), "--plain",
                             "--user", test::DovecotServer::kUser});
    }
    if (with_password) all.insert(all.end(), {"--password-file", dir_ + "/password"});
    all.insert(all.end(), args.begin(), args.end());
    return test::SpawnProgram(std::move(all), dir_);
  }
  Outcome Wait(pid_t pid) { return test::WaitProgram(pid, dir_); }
  Outcome Run(std::vector<std::string> args, bool with_password = true, bool with_account = true) {
    return Wait(Spawn(std::move(args), with_password, with_account));
  }
  Outcome Restore(std::vector<std::string> args) { return Wait(Spawn(std::move(args), true, true, QF_RESTORE_BINARY)); }

  // What a second client sees of a folder, or does to it (imap_check.py).
  std::string Check(const std::string& action) const {
    const std::string command = "python3 " QF_TEST_SOURCE_DIR "/integration/imap_check.py 127.0.0.1 " +
                                std::to_string(server_->ImapPort()) + " " + test::DovecotServer::kUser + " '" + dir_ +
                                "/password' " + action;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
  }
  // Runs a python check with `m`, an IMAP connection signed in as the test
  // user, and `d`, the test's directory, made ready for it; true when it passed.
  bool PythonCheck(const std::string& body) const {
    const std::string command =
        "python3 - 127.0.0.1 " + std::to_string(server_->ImapPort()) + " " + test::DovecotServer::kUser + " '" + dir_ +
        "' <<'PY'\n"
        "import email.utils, imaplib, mailbox, os, pathlib, re, sys\n"
        "host, port, user, d = sys.argv[1], int(sys.argv[2]), sys.argv[3], pathlib.Path(sys.argv[4])\n"
        "m = imaplib.IMAP4(host, port)\n"
        "m.login(user, (d / 'password').read_text().strip())\n" +
        body + "PY";
    return std::system(command.c_str()) == 0;
  }
  // An export of INBOX (exact copies, no retries, `extra` options) from a
  // scripted server that lists two messages and breaks off in the middle of
  // the second one's data: with `signal` the command gets it there while the
  // server stalls; with 0 the server hangs up instead. Its files go to `dir`.
  Outcome RunBrokenExport(int signal, const std::string& message, const std::string& dir,
                          const std::vector<std::string>& extra) {
    const std::string literal = "{" + std::to_string(message.size()) + "}\r\n" + message;
    std::ofstream(dir_ + "/secret") << "secret\n";
    test::ScriptedServer peer;
    peer.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n").Expect("C1 LOGIN alice secret").Send("C1 OK done\r\n");
    peer.Expect("C2 CAPABILITY").Send("C2 OK done\r\n").Expect("C3 CAPABILITY").Send("C3 OK done\r\n");
    peer.Expect("C4 SELECT \"INBOX\"").Send("* 2 EXISTS\r\n* OK [UIDVALIDITY 7] x\r\nC4 OK done\r\n");
    // One FETCH lists both messages, one fetches both whole: the second breaks off.
    peer.Expect("C5 FETCH 1:2 (UID RFC822.SIZE)")
        .Send("* 1 FETCH (UID 1 RFC822.SIZE 500)\r\n* 2 FETCH (UID 2 RFC822.SIZE 500)\r\nC5 OK done\r\n");
    peer.Expect("C6 UID FETCH 1:2 (UID FLAGS BODY.PEEK[])")
        .Send("* 1 FETCH (UID 1 FLAGS () BODY[] " + literal + ")\r\n* 2 FETCH (UID 2 FLAGS () BODY[] " +
              literal.substr(0, 200));
    if (signal == 0) {
      peer.Close();
    } else {
      peer.Pause(15000);
    }
    peer.Start();
    std::vector<std::string> args = {"--host", "127.0.0.1", "--port", std::to_string(peer.Port()), "--plain",
                                     "--user", "alice", "--password-file", dir_ + "/secret", "--folder", "INBOX",
                                     "--dir", dir, "--exact", "--retries", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = Spawn(args, false, false);
    if (pid > 0 && signal != 0) {
      // Once the first file is there the command waits in the second message's literal.
      for (int i = 0; i < 500 && !fs::exists(dir + "/1.eml"); ++i) ::usleep(10000);
      ::usleep(200000);
      ::kill(pid, signal);
    }
    const Outcome outcome = Wait(pid);
    peer.Finish();
    return outcome;
  }
  // Waits up to 30 s for `text` in the output file `name` ("out", "err") of
  // the command started last; true when it came.
  bool WaitForText(const std::string& name, const std::string& text) const {
    for (int i = 0; i < 3000; ++i) {
      if (test::FileText(dir_ + "/" + name).find(text) != std::string::npos) return true;
      ::usleep(10000);
    }
    return false;
  }
  // Waits up to 15 s for the file at `path`; true when it is there.
  static bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 1500; ++i) {
      if (fs::exists(path)) return true;
      ::usleep(10000);
    }
    return false;
  }
  // The latency proxy (beside the checkout) in front of the test's Dovecot,
  // with `options`, on `port` (0: a free one); its port, or 0 when there is
  // no proxy to start.
  int StartProxy(const std::vector<std::string>& options, int port = 0) {
    if (!fs::exists(kProxy)) return 0;
    const std::string ready = dir_ + "/proxy-ready";
    fs::remove(ready);
    fs::create_directories(dir_ + "/proxy");
    if (port == 0) port = FreePort();
    std::vector<std::string> argv = {"/usr/bin/python3", kProxy, std::to_string(port), "127.0.0.1",
                                     std::to_string(server_->ImapPort()), "0", "--ready-file", ready};
    argv.insert(argv.end(), options.begin(), options.end());
    proxy_pid_ = test::SpawnProgram(argv, dir_ + "/proxy");
    for (int i = 0; i < 500 && proxy_pid_ > 0 && !fs::exists(ready); ++i) ::usleep(10000);
    EXPECT_TRUE(fs::exists(ready));
    return port;
  }
  void StopProxy() {
    if (proxy_pid_ <= 0) return;
    ::kill(proxy_pid_, SIGTERM);
    test::WaitProgram(proxy_pid_, dir_ + "/proxy");
    proxy_pid_ = -1;
  }
  void TearDown() override { StopProxy(); }
  // The command through the proxy at `port`, signed in as the test user.
  Outcome RunThrough(int port, std::vector<std::string> args) {
    std::vector<std::string> all = {"--host", "127.0.0.1", "--port", std::to_string(port), "--plain", "--user",
                                    test::DovecotServer::kUser, "--password-file", dir_ + "/password"};
    all.insert(all.end(), args.begin(), args.end());
    return Wait(Spawn(all, false, false));
  }
  static constexpr const char* kProxy = QF_TEST_SOURCE_DIR "/../../shared/tools/latency_proxy.py";
  static constexpr const char* kNoProxy = "no latency proxy at " QF_TEST_SOURCE_DIR
                                          "/../../shared/tools/latency_proxy.py (it lies beside the checkout)";

  // The directory's files but the root's list of archives, which every export writes.
  static std::set<std::string> Files(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    names.erase(exporter::ArchiveManifest::kFileName);
    return names;
  }

  static test::DovecotServer* server_;
  test::TempDir temp_;
  std::string dir_;
  pid_t proxy_pid_ = -1;
};

test::DovecotServer* ExportCommandTest::server_ = nullptr;

TEST_F(ExportCommandTest, ListsFoldersWithCountAndSize) {
  const Outcome o = Run({"--list-folders"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("INBOX\t3\t"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Work\t1\t"), std::string::npos) << o.out;
}

TEST_F(ExportCommandTest, ExportsOneFolderOrSeveralIntoSubdirectories) {
  Outcome o = Run({"--folder", "INBOX", "--dir", dir_ + "/one"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ + "/one/1.eml") && fs::exists(dir_ + "/one/3.eml"));
  EXPECT_NE(o.out.find("INFO: 3 messages have been exported to " + dir_ + "/one."), std::string::npos) << o.out;
  o = Run({"--all-folders", "--dir", dir_ + "/all", "--pattern", "%SUBJECT%.eml", "--quiet"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ + "/all/INBOX/m2.eml"));
  EXPECT_TRUE(fs::exists(dir_ + "/all/Work/w.eml"));
  EXPECT_EQ(o.out, "");
}

// Every file under `dir`, by its path there, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = test::FileText(entry.path());
  }
  // An mbox's side file names the file it belongs to by inode, and a state
  // says when its run went through: compared without those.
  for (auto& [name, text] : files) {
    if (name.ends_with(".mbox.length")) text = text.substr(0, text.find(' ', 2));
    if (name.ends_with("state")) {
      for (std::size_t at; (at = text.find("completed ")) != std::string::npos;) {
        text.erase(at, text.find('\n', at) + 1 - at);
      }
    }
  }
  // The list of archives grows in the order the folders end: compared sorted.
  if (const auto manifest = files.find(exporter::ArchiveManifest::kFileName); manifest != files.end()) {
    std::istringstream in(manifest->second);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    manifest->second.clear();
    for (const std::string& line : lines) manifest->second += line + "\n";
  }
  return files;
}

// The output without what differs between two runs: the time and the rate
// of the summary, and a log line's folder prefix.
std::string LinesOf(const std::string& out, const std::string& start) {
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) == 0) lines += line.substr(0, line.find("; ", line.rfind(" exported"))) + "\n";
  }
  return lines;
}

TEST_F(ExportCommandTest, FoldersAtOnceGiveWhatOneAtATimeGives) {
  const std::vector<std::string> common = {"--all-folders", "--only-new", "--pattern", "%SUBJECT% %INDEX%.eml"};
  auto args = [&](const std::string& dir, const char* connections) {
    std::vector<std::string> all = common;
    all.insert(all.end(), {"--dir", dir_ + "/" + dir, "--connections", connections});
    return all;
  };
  const Outcome one = Run(args("one", "1"));
  ASSERT_EQ(one.status, 0) << one.err;
  const Outcome four = Run(args("four", "4"));
  ASSERT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(Tree(dir_ + "/four"), Tree(dir_ + "/one"));
  EXPECT_EQ(Tree(dir_ + "/one").count("Big/.quillfern-state"), 1U);
  EXPECT_EQ(LinesOf(four.out, "Summary: "), LinesOf(one.out, "Summary: "));
  // Each log line says which folder it is about.
  EXPECT_NE(four.out.find("INFO: [Work] 1 message has been exported to " + dir_ + "/four/Work."), std::string::npos)
      << four.out;

  // A folder whose directory cannot be made is left out; the others go on,
  // and the summary names it.
  fs::create_directories(dir_ + "/bad");
  std::ofstream(dir_ + "/bad/Work") << "a file where the folder's directory would be";
  const Outcome bad = Run(args("bad", "3"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("WARN: [Work] The folder was not exported completely: " + dir_ +
                         "/bad/Work is a symbolic link or a file, not a directory"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.out.find("Not exported: Work (an error ended it)."), std::string::npos) << bad.out;
  auto files = Tree(dir_ + "/bad");
  files.erase("Work");
  EXPECT_EQ(files.size() + 2, Tree(dir_ + "/one").size());  // all but Work's message and state
  // Done again, only what is missing comes.
  fs::remove(dir_ + "/bad/Work");
  const Outcome again = Run(args("bad", "3"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Tree(dir_ + "/bad"), Tree(dir_ + "/one"));
  EXPECT_NE(again.out.find("Summary: 1 exported; left out: "), std::string::npos) << again.out;
}

TEST_F(ExportCommandTest, ExitStatusesSayHowTheRunEnded) {
  // An unknown folder is reported and skipped; the others still go.
  // An unknown folder is an error (a typo in a timer's folder must not pass
  // for "some messages skipped"); the other folders still go.
  Outcome o = Run({"--folder", "No such", "--folder", "Work", "--dir", dir_ + "/x"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("WARN: [No such] Folder No such could not be opened: the server answered NO"), std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find(".; it was left out."), std::string::npos) << "one sentence, one full stop: " << o.err;
  EXPECT_TRUE(fs::exists(dir_ + "/x/Work/1.eml"));
  // A directory that cannot be made ends the run.
  std::ofstream(dir_ + "/file") << "x";
  o = Run({"--folder", "INBOX", "--dir", dir_ + "/file/sub"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("Cannot create export directory " + dir_ + "/file/sub."), std::string::npos) << o.err;
  // A wrong password.
  std::ofstream(dir_ + "/password") << "not it\n";
  o = Run({"--list-folders"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("The server refused the login:"), std::string::npos) << o.err;
  // Usage errors name the option.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--folder", "INBOX"},
                                             {"--port", "70000"},
                                             {"--bogus"},
                                             {"--password", "x"},
                                             {"--tls", "--starttls", "--list-folders"},
                                             {"--tls", "--list-folders"},  // beside the --plain of every run here
                                             {"--oauth2-token-command", "helper 'unclosed", "--list-folders"},
                                             {"--oauth2-token-command", "a", "--oauth2-token-file", "b", "--list-folders"},
                                             {"--skip-prior-to", "2024-02-31", "--folder", "INBOX", "--dir", dir_},
                                             {"--folder", "INBOX", "--dir", dir_ + "/a", "--dir", dir_ + "/b"}}) {
    o = Run(args);
    EXPECT_EQ(o.status, 64) << args[0];
    EXPECT_NE(o.err.find("quillfern-export: "), std::string::npos);
  }
}

TEST_F(ExportCommandTest, EncryptsByDefaultAndSendsNothingToAServerWithoutStartTls) {
  std::ofstream(dir_ + "/secret") << "secret\n";
  test::ScriptedServer peer;
  peer.Send("* OK ready\r\n")
      .Expect("C1 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nC1 OK done\r\n")
      .Expect("C2 LOGOUT")
      .Send("* BYE\r\nC2 OK bye\r\n");
  peer.Start();
  const Outcome o = Run({"--host", "127.0.0.1", "--port", std::to_string(peer.Port()), "--user", "alice",
                         "--password-file", dir_ + "/secret", "--list-folders"},
                        false, false);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("does not offer STARTTLS"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("warning"), std::string::npos) << o.err;
  EXPECT_EQ(peer.Finish(), std::vector<std::string>{}) << "no LOGIN was sent";
}

TEST_F(ExportCommandTest, ExactCopiesAreTheServersBytes) {
  const Outcome o = Run({"--exact", "--folder", "Exact", "--dir", dir_ + "/exact"});
  ASSERT_EQ(o.status, 0) << o.err;
  // A second reader fetches the same messages and compares byte for byte.
  EXPECT_TRUE(PythonCheck(
      "m.select('Exact', readonly=True)\n"
      "typ, data = m.fetch('1:*', '(BODY.PEEK[])')\n"
      "texts = [item[1] for item in data if isinstance(item, tuple)]\n"
      "assert len(texts) == 2, len(texts)\n"
      "for i, text in enumerate(texts, 1):\n"
      "    got = (d / 'exact' / f'{i}.eml').read_bytes()\n"
      "    assert got == text, (i, got[:200], text[:200])\n"));
}

TEST_F(ExportCommandTest, ThePasswordNeverAppearsInTheOutput) {
  const std::string secret = test::DovecotServer::kPassword;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--folder", "INBOX", "--dir", dir_ + "/p", "--verbose"}, {"--list-folders"}, {"--bogus"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.out.find(secret), std::string::npos);
    EXPECT_EQ(o.err.find(secret), std::string::npos);
  }
  ::setenv("QUILLFERN_PASSWORD", secret.c_str(), 1);  // from the environment instead of a file
  const Outcome o = Run({"--list-folders"}, false);
  ::unsetenv("QUILLFERN_PASSWORD");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find(secret), std::string::npos);
}

TEST_F(ExportCommandTest, TakesTheAccountFromTheWindowsSettingsFile) {
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);  // the key the command will read too
  std::ofstream(dir_ + "/Quillfern.ini")
      << "[Connection]\r\nHost=127.0.0.1\r\nPort=" << server_->ImapPort() << "\r\nLogin=" << test::DovecotServer::kUser
      << "\r\nPassword=" << platform::ProtectSecret(test::DovecotServer::kPassword)
      << "\r\nUseSSL=0\r\n[General]\r\nMessageFileName=%SUBJECT%.eml\r\nSkipPriorToDate=30/12/1899\r\n";
  Outcome o = Run({"--settings", dir_ + "/Quillfern.ini", "--plain", "--folder", "INBOX", "--dir", dir_ + "/s"}, false, false);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ + "/s/m1.eml")) << "the pattern came from the file";
  // Options on the command line win over the file.
  o = Run({"--settings", dir_ + "/Quillfern.ini", "--plain", "--pattern", "%INDEX%.msg", "--folder", "Work", "--dir",
           dir_ + "/w"},
          false, false);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ + "/w/1.msg"));
  ::unsetenv("XDG_CONFIG_HOME");
  // Elsewhere the saved password cannot be read, so there is none to use.
  o = Run({"--settings", dir_ + "/Quillfern.ini", "--list-folders"}, false, false);
  EXPECT_EQ(o.status, 64);
  EXPECT_NE(o.err.find("no password"), std::string::npos) << o.err;
  o = Run({"--settings", dir_ + "/absent.ini", "--list-folders"}, true, false);
  EXPECT_EQ(o.status, 64);
  EXPECT_NE(o.err.find("--settings"), std::string::npos) << o.err;
  // A skip date that cannot be read would export everything again: refused.
  std::ofstream(dir_ + "/bad-date.ini") << "[Connection]\r\nHost=127.0.0.1\r\n[General]\r\nSkipPriorToDate=31/31/2026\r\n";
  o = Run({"--settings", dir_ + "/bad-date.ini", "--folder", "INBOX", "--dir", dir_ + "/b"});
  EXPECT_EQ(o.status, 64);
  EXPECT_NE(o.err.find("the skip date '31/31/2026'"), std::string::npos) << o.err;
}

// An account set up once: its settings file found by name, its password
// from a command run without a shell; names that could reach another file
// and failing commands are refused with a word.
TEST_F(ExportCommandTest, AnAccountByNameWithItsPasswordCommand) {
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  fs::create_directories(dir_ + "/config/quillfern");
  // "cat F" is no shell: a ";" or "$(...)" in it would be an argument of cat.
  std::ofstream(dir_ + "/config/quillfern/work.ini")
      << "[Connection]\r\nHost=127.0.0.1\r\nPort=" << server_->ImapPort() << "\r\nLogin="
      << test::DovecotServer::kUser << "\r\nUseSSL=0\r\nPasswordCommand=cat '" << dir_ << "/password'\r\n";
  std::ofstream(dir_ + "/config/quillfern/.hidden.ini") << "[Connection]\r\n";
  Outcome o = Run({"--accounts"}, false, false);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "work\n");
  o = Run({"--account", "work", "--plain", "--list-folders"}, false, false);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("INBOX\t"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find(test::DovecotServer::kPassword), std::string::npos);
  const struct {
    std::vector<std::string> args;
    const char* error;
  } refused[] = {
      {{"--account", "../work", "--list-folders"}, "option --account takes the name of an account"},
      {{"--account", "absent", "--list-folders"}, "there is no account absent"},
      {{"--account", "work", "--settings", dir_ + "/x.ini", "--list-folders"}, "give one of --settings and --account"},
      {{"--account", "work", "--plain", "--password-command", "false; echo pw", "--list-folders"},
       "the password command gave no password"},
  };
  for (const auto& r : refused) {
    o = Run(r.args, false, false);
    EXPECT_EQ(o.status, 64) << r.error;
    EXPECT_NE(o.err.find(r.error), std::string::npos) << o.err;
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

// With --json the standard output is one JSON object that python reads:
// the run's status and ending, and each folder's archive, counts and the
// warnings that say what was left out; the log goes to the error output.
TEST_F(ExportCommandTest, AJsonReportForEachEnding) {
  if (std::system("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
  const auto read = [&](const Outcome& o) {
    std::ofstream(dir_ + "/report.json") << o.out;
    const std::string script =
        "import json,sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "parts = [str(r['status']), r['ended'], str(r['exported'])]\n"
        "for f in r['folders']:\n"
        "    parts += [f['folder'], f['result'], f['format'], str(f['exported']), str(f['left_out']['too_large']),\n"
        "              str(len(f['warnings'])), 'archive' if f['archive'] else 'none']\n"
        "open(sys.argv[2], 'w').write(' '.join(parts))\n";
    std::ofstream(dir_ + "/read.py") << script;
    const std::string command = "python3 " + dir_ + "/read.py " + dir_ + "/report.json " + dir_ + "/read.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << o.out;
    std::ifstream in(dir_ + "/read.txt");
    std::string line;
    std::getline(in, line);
    return line;
  };
  Outcome o = Run({"--folder", "Work", "--dir", dir_ + "/j1", "--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("INFO:"), std::string::npos) << "the log is not on the standard output";
  EXPECT_NE(o.err.find("INFO:"), std::string::npos);
  const std::string work = read(o);
  EXPECT_EQ(work.rfind("0 finished ", 0), 0u) << work;
  EXPECT_NE(work.find(" Work exported eml "), std::string::npos) << work;
  EXPECT_NE(work.find(" 0 0 archive"), std::string::npos) << work;
  o = Run({"--folder", "INBOX", "--folder", "Nope", "--max-size", "1", "--dir", dir_ + "/j2", "--json"});
  const std::string mixed = read(o);
  // A folder not opened fails the run (2), which still went through.
  EXPECT_EQ(mixed.rfind("2 finished ", 0), 0u) << mixed;
  EXPECT_NE(mixed.find(" INBOX exported eml 0 3 3 archive"), std::string::npos) << mixed;
  EXPECT_NE(mixed.find(" Nope not opened eml 0 0 0 none"), std::string::npos) << mixed;
  // A stop and a lost connection in the middle of the second message.
  const std::string message = "Subject: one\r\n\r\n" + std::string(400, 'x') + "\r\n";
  for (const int signal : {SIGTERM, 0}) {
    const std::string ending = read(RunBrokenExport(signal, message, dir_ + "/json" + std::to_string(signal), {"--json"}));
    EXPECT_EQ(ending.rfind(signal != 0 ? "143 stopped 1 INBOX" : "2 connection lost 1 INBOX", 0), 0u) << ending;
  }
}

// Under a systemd service the journal keeps each line's priority: the
// command prefixes them when its output is the stream JOURNAL_STREAM names.
TEST_F(ExportCommandTest, LinesToTheJournalCarryTheirPriority) {
  std::ofstream(dir_ + "/err") << "";
  struct stat err {};
  ASSERT_EQ(::stat((dir_ + "/err").c_str(), &err), 0);
  ::setenv("JOURNAL_STREAM", (std::to_string(err.st_dev) + ":" + std::to_string(err.st_ino)).c_str(), 1);
  const Outcome o = Run({"--folder", "Nope", "--dir", dir_ + "/j"});
  ::unsetenv("JOURNAL_STREAM");
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err.rfind("<", 0), 0u) << o.err;
  for (std::size_t at = 0; at < o.err.size(); at = o.err.find('\n', at) + 1) {
    const std::string line = o.err.substr(at, o.err.find('\n', at) - at);
    if (line.starts_with("WARN:") || line.starts_with("quillfern-export:")) ADD_FAILURE() << "no priority: " << line;
    if (o.err.find('\n', at) == std::string::npos) break;
  }
  EXPECT_TRUE(o.out.find("<6>") == std::string::npos) << "standard output is not the journal's stream here";
  const Outcome plain = Run({"--folder", "Nope", "--dir", dir_ + "/k"});
  EXPECT_EQ(plain.err.find("<4>"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find("<3>"), std::string::npos) << plain.err;
}

// A server that sends the first message and stalls (or hangs up) in the
// middle of the second: a signal or the lost connection ends the run with
// only complete files, a summary and the status that says how it ended.
TEST_F(ExportCommandTest, SignalsAndALostConnectionLeaveOnlyCompleteFiles) {
  const std::string message = "Subject: one\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\n" + std::string(400, 'x') + "\r\n";
  const std::string header = "Subject: one\r\n\r\n";
  const struct {
    int signal;  // 0: the server hangs up instead
    int status;
    const char* line;
  } cases[] = {{SIGINT, 130, "WARN: Export stopped: 1 message was not exported."},
               {SIGTERM, 143, "WARN: Export stopped: 1 message was not exported."},
               {0, 2, "WARN: Export stopped: Connection closed by the server; 1 message was not exported."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string dir = dir_ + "/stop" + std::to_string(c.status);
    const Outcome o = RunBrokenExport(c.signal, message, dir, {});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
    EXPECT_NE(o.out.find(c.signal != 0 ? "Summary: 1 exported; 1 not exported (stopped); "
                                       : "Summary: 1 exported; 1 not exported (connection lost); "),
              std::string::npos)
        << o.out;
    EXPECT_EQ(Files(dir), std::set<std::string>{"1.eml"}) << "no partial or temporary file";
    EXPECT_EQ(test::FileText(dir + "/1.eml"), message);
  }
}

TEST_F(ExportCommandTest, ASignalWhileSigningInPrintsOneLineAndTheSummary) {
  std::ofstream(dir_ + "/secret") << "secret\n";
  test::ScriptedServer peer;
  peer.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n").Expect("C1 LOGIN alice secret").Pause(5000);  // no answer comes
  peer.Start();
  const pid_t pid = Spawn({"--host", "127.0.0.1", "--port", std::to_string(peer.Port()), "--plain", "--user", "alice",
                           "--password-file", dir_ + "/secret", "--folder", "INBOX", "--dir", dir_ + "/never"},
                          false, false);
  ASSERT_GT(pid, 0);
  ::usleep(500000);
  ::kill(pid, SIGINT);
  const Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 130);
  EXPECT_EQ(o.err, "quillfern-export: Stopped: the program was asked to end.\n");
  EXPECT_EQ(o.out.rfind("Summary: 0 exported; ", 0), 0u) << o.out;
  peer.Finish();
}

TEST_F(ExportCommandTest, ASignalWhileABatchStreamsStopsTheWritingAtOnce) {
  // The server sends the whole batch at once, faster than files are written:
  // after the signal no further message may be written.
  constexpr int kCount = 400;
  const auto literal = [](const std::string& text) { return "{" + std::to_string(text.size()) + "}\r\n" + text; };
  const std::string header = "Subject: streamed\r\n\r\n";
  const std::string message = header + std::string(1500, 'x') + "\r\n";
  std::ofstream(dir_ + "/secret") << "secret\n";
  test::ScriptedServer peer;
  peer.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n").Expect("C1 LOGIN alice secret").Send("C1 OK done\r\n");
  peer.Expect("C2 CAPABILITY").Send("C2 OK done\r\n").Expect("C3 CAPABILITY").Send("C3 OK done\r\n");
  peer.Expect("C4 SELECT \"INBOX\"").Send("* " + std::to_string(kCount) + " EXISTS\r\nC4 OK done\r\n");
  for (int first = 1, tag = 5; first <= kCount; first += 200, ++tag) {
    std::string answer;
    for (int n = first; n < first + 200; ++n) {
      answer += "* " + std::to_string(n) + " FETCH (UID " + std::to_string(n) + " RFC822.SIZE " +
                std::to_string(message.size()) + ")\r\n";
    }
    const std::string t = "C" + std::to_string(tag);
    peer.Expect(t + " FETCH " + std::to_string(first) + ":" + std::to_string(first + 199) +
                " (UID RFC822.SIZE)")
        .Send(answer + t + " OK done\r\n");
  }
  std::string batch;
  for (int n = 1; n <= kCount; ++n) {
    batch += "* " + std::to_string(n) + " FETCH (UID " + std::to_string(n) + " FLAGS () BODY[] " + literal(message) +
             ")\r\n";
  }
  peer.Expect("C7 UID FETCH 1:" + std::to_string(kCount) + " (UID FLAGS BODY.PEEK[])").Send(batch).Pause(5000);
  peer.Start();
  const std::string dir = dir_ + "/streamed";
  const pid_t pid = Spawn({"--host", "127.0.0.1", "--port", std::to_string(peer.Port()), "--plain", "--user", "alice",
                           "--password-file", dir_ + "/secret", "--folder", "INBOX", "--dir", dir, "--exact",
                           "--connections", "1"},  // the script serves one connection
                          false, false);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1000 && !fs::exists(dir + "/1.eml"); ++i) ::usleep(5000);
  ::kill(pid, SIGINT);
  const auto signalled = std::chrono::steady_clock::now();
  const Outcome o = Wait(pid);
  const auto stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             signalled).count();
  std::printf("stopped %lld ms after the signal\n", static_cast<long long>(stop_ms));  // measured, not asserted
  EXPECT_EQ(o.status, 130) << o.err;
  const std::size_t written = Files(dir).size();
  EXPECT_LT(written, static_cast<std::size_t>(kCount) / 2) << "writing went on after the signal";
  EXPECT_NE(o.out.find("Summary: " + std::to_string(written) + " exported; " + std::to_string(kCount - written) +
                       " not exported (stopped); "),
            std::string::npos)
      << o.out;
  peer.Finish();
}

TEST_F(ExportCommandTest, ASecondRunIntoTheSameDirectoryWaitsThenEnds) {
  const std::string dir = dir_ + "/locked";
  fs::create_directories(dir);
  const platform::DirectoryLock held(dir);  // as a run going on would
  const Outcome o = Run({"--folder", "INBOX", "--dir", dir});
  EXPECT_EQ(o.status, 75) << o.err;
  EXPECT_NE(o.err.find("Another export into " + dir + " is running (process " + std::to_string(::getpid()) + ")."),
            std::string::npos)
      << o.err;
  EXPECT_EQ(Files(dir), std::set<std::string>{platform::DirectoryLock::kFileName}) << "nothing written";
  EXPECT_NE(o.out.find("Summary: 0 exported"), std::string::npos) << o.out;
}

// Each mbox file has its own lock: a folder slowed past the lock's wait
// keeps no other folder's mbox waiting.
TEST_F(ExportCommandTest, MboxFilesOfSeveralFoldersAreWrittenAtOnce) {
  // 20 kB/s a connection: Big's 240 kB take longer than another run waits for a lock.
  const int port = StartProxy({"--rate", "20"});
  if (port == 0) GTEST_SKIP() << kNoProxy;
  const std::string dir = dir_ + "/mboxes";
  const Outcome o = RunThrough(port, {"--folder", "Big", "--folder", "Work", "--folder", "INBOX", "--folder", "Fresh",
                                      "--dir", dir, "--format", "mbox", "--connections", "3"});
  StopProxy();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err.find("Another export"), std::string::npos) << o.err;
  const auto messages = [&](const std::string& name) {
    const std::string text = test::FileText(dir + "/" + name + ".mbox");
    int count = text.starts_with("From ") ? 1 : 0;
    for (std::size_t at = 0; (at = text.find("\n\nFrom ", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  EXPECT_EQ(messages("Big"), kBigCount);
  EXPECT_EQ(messages("Work"), 1);
  EXPECT_EQ(messages("INBOX"), 3);
  EXPECT_EQ(messages("Fresh"), 3);
}

// kill -9 at any moment of an only-new export, then runs until one ends:
// every message once, no temporary file left, the state readable.
TEST_F(ExportCommandTest, AKilledRunNeverDoublesAMessage) {
  for (const char* format : {"eml", "maildir", "mbox"}) {
    SCOPED_TRACE(format);
    const std::string dir = dir_ + "/killed-" + format;
    const std::vector<std::string> args = {"--only-new", "--folder", "Many", "--dir", dir, "--format", format};
    for (int trial = 0; trial < 8; ++trial) {
      const pid_t pid = Spawn(args);
      ASSERT_GT(pid, 0);
      ::usleep(static_cast<useconds_t>(120000 + 97000 * trial));  // from signing in to the last batch
      ::kill(pid, SIGKILL);
      Wait(pid);
    }
    Outcome o = Run(args);
    ASSERT_EQ(o.status, 0) << o.err;
    o = Run(args);
    EXPECT_NE(o.out.find("Summary: 0 exported; left out: " + std::to_string(kManyCount) + " exported before"),
              std::string::npos)
        << o.out;
    int messages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << entry.path();
      if (entry.is_regular_file() && name[0] != '.') ++messages;
    }
    if (std::string(format) == "mbox") {
      EXPECT_TRUE(PythonCheck("import mailbox\n"
                              "box = mailbox.mbox(str(d / 'killed-mbox' / 'Many.mbox'))\n"
                              "subjects = sorted(int(m['Subject'].split()[1]) for m in box)\n"
                              "assert subjects == list(range(1, " + std::to_string(kManyCount + 1) + ")), subjects\n"));
    } else {
      EXPECT_EQ(messages, kManyCount);
    }
  }
}

// Nothing outside the source and nothing that is no message reaches the
// server: the folder holds the one message there is.
TEST_F(ExportCommandTest, RestoreSendsOnlyTheMessagesInItsSource) {
  const std::string source = dir_ + "/hostile";
  fs::create_directories(source + "/loop");
  std::ofstream(source + "/1.eml") << "Subject: the only one\r\n\r\nx\r\n";
  std::ofstream(source + "/empty.eml");
  std::ofstream(source + "/noise.bin") << std::string("\x89PNG\r\n\x1a\n\0\0", 10);
  std::ofstream(source + "/no-from.mbox") << "Subject: a\n\nbody\n";
  fs::create_symlink(dir_ + "/password", source + "/password.eml");
  fs::create_directory_symlink("..", source + "/loop/up");
  ASSERT_EQ(::mkfifo((source + "/pipe.eml").c_str(), 0600), 0);
  const Outcome r = Restore({"--folder", "Hostile", source});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Restored 1 message into Hostile, 0 were there already, 0 failed"), std::string::npos) << r.out;
  for (const char* name : {"empty.eml", "noise.bin", "no-from.mbox", "password.eml", "loop/up", "pipe.eml"}) {
    EXPECT_NE(r.err.find("WARN: " + source + "/" + name + " "), std::string::npos) << name << "\n" << r.err;
  }
  EXPECT_TRUE(PythonCheck("m.select('Hostile', readonly=True)\n"
                          "typ, data = m.fetch('1:*', '(BODY.PEEK[])')\n"
                          "bodies = [item[1] for item in data if isinstance(item, tuple)]\n"
                          "assert bodies == [b'Subject: the only one\\r\\n\\r\\nx\\r\\n'], bodies\n"));
}

// A rewritten export, or an mbox's copy, of a folder restored into that
// folder adds nothing: the server's messages are known by Message-ID, Date
// and From, not by their bytes' size.
TEST_F(ExportCommandTest, AnyExportOfAFolderRestoredIntoItAddsNothing) {
  for (const char* format : {"eml", "mbox"}) {
    SCOPED_TRACE(format);
    const std::string dir = dir_ + "/twin-" + format;
    ASSERT_EQ(Run({"--folder", "Twin", "--dir", dir, "--format", format}).status, 0);
    const std::string source = std::string(format) == "mbox" ? dir + "/Twin.mbox" : dir;
    const Outcome r = Restore({"--folder", "Twin", source});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Restored 0 messages into Twin, 1 was there already, 0 failed"), std::string::npos) << r.out;
  }
}

// A restore killed before the server answered its APPEND left "sent" in its
// journal: the next one looks at the folder again after a moment before it
// sends anything, and a run that ends leaves no journal.
TEST_F(ExportCommandTest, ARestoreSettlesWhatAnInterruptedOneSent) {
  const std::string text = "Message-ID: <j1@example.org>\r\nSubject: journal\r\n\r\nx\r\n";
  std::ofstream(dir_ + "/j1.eml") << text;
  const std::string journals = dir_ + "/state/quillfern/restore";
  {
    restore::RestoreJournal journal(journals,
                                    std::string(test::DovecotServer::kUser) + "@127.0.0.1:" +
                                        std::to_string(server_->ImapPort()),
                                    "Journal");
    journal.Sending({restore::RestoreJournal::Digest(restore::MessageKey(text))});
  }
  const Outcome r = Restore({"--folder", "Journal", dir_ + "/j1.eml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("A restore into Journal was interrupted before the server confirmed 1 message; the folder is "
                       "read again in a moment"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Restored 1 message into Journal, 0 were there already"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_empty(journals)) << "a restore that ended keeps no journal";
}

// kill -9 during a restore, then at once a restore again: every message is in
// the folder once (the rerun settles what the killed one sent unanswered).
TEST_F(ExportCommandTest, ARestoreKilledAndRunAgainAddsNothingTwice) {
  const std::string source = dir_ + "/many";
  ASSERT_EQ(Run({"--folder", "Many", "--dir", source, "--format", "maildir", "--exact"}).status, 0);
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    const std::string folder = "Killed" + std::to_string(trial);
    const pid_t pid = Spawn({"--folder", folder, source + "/Many"}, true, true, QF_RESTORE_BINARY);
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(400000 + 300000 * trial));
    ::kill(pid, SIGKILL);
    Wait(pid);
    const Outcome r = Restore({"--folder", folder, source + "/Many"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(PythonCheck("typ, data = m.select('" + folder + "', readonly=True)\n"
                            "assert typ == 'OK', data\n"
                            "assert int(data[0]) == " + std::to_string(kManyCount) + ", data\n"));
  }
}

// Every archive of an export root goes back into its own folder.
TEST_F(ExportCommandTest, RestoreOfAnExportRootPutsEachArchiveBackIntoItsFolder) {
  const std::string root = dir_ + "/root";
  ASSERT_EQ(Run({"--folder", "Work", "--folder", "Archive", "--folder", "Twin", "--folder", "INBOX", "--dir", root,
                 "--format", "maildir", "--exact"})
                .status,
            0);
  const Outcome r = Restore({"--dry-run", root});
  EXPECT_EQ(r.status, 0) << r.err;
  // Had an archive gone to another folder, its messages would be new there.
  for (const auto& [folder, count] : std::vector<std::pair<std::string, int>>{{"Work", 1}, {"Archive", 3}, {"Twin", 1},
                                                                              {"INBOX", 3}}) {
    EXPECT_NE(r.out.find("0 messages would be restored into " + folder + ", " + std::to_string(count) + " "),
              std::string::npos)
        << r.out;
  }
  const Outcome no_root = Restore({"--dry-run", dir_});
  EXPECT_EQ(no_root.status, 64);
  EXPECT_NE(no_root.err.find("option --folder is missing, and " + dir_ + " is no export root"), std::string::npos)
      << no_root.err;
}

TEST_F(ExportCommandTest, ADroppedConnectionIsResumedByUidWithEveryMessageOnce) {
  // The first two connections are cut after 60 kB from the server: mid-batch.
  const int port = StartProxy({"--drop-after", "60000", "--drops", "2"});
  if (port == 0) GTEST_SKIP() << kNoProxy;
  const std::string dir = dir_ + "/resumed";
  const Outcome o = RunThrough(port, {"--folder", "Big", "--dir", dir, "--exact", "--pattern", "%SUBJECT%.eml"});
  StopProxy();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("The connection was lost"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("Summary: " + std::to_string(kBigCount) + " exported; reconnected 2 times; "), std::string::npos)
      << o.out;
  std::set<std::string> expected;
  for (int i = 1; i <= kBigCount; ++i) {
    expected.insert("big " + std::to_string(i) + ".eml");
    EXPECT_EQ(test::FileText(dir + "/big " + std::to_string(i) + ".eml"), BigMessage(i)) << i;
  }
  EXPECT_EQ(Files(dir), expected) << "every message once";
}

TEST_F(ExportCommandTest, OneLargeFolderOverSeveralConnectionsGivesWhatOneGives) {
  for (const char* format : {"eml", "mbox"}) {
    SCOPED_TRACE(format);
    const std::string base = dir_ + "/many-" + format;
    auto run = [&](const char* connections, const std::string& dir) {
      return Run({"--folder", "Many", "--dir", base + "/" + dir, "--format", format, "--connections", connections,
                  "--pattern", "%SUBJECT% %INDEX%.eml", "--only-new"});
    };
    const Outcome one = run("1", "one");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.find("more connections"), std::string::npos);
    const Outcome three = run("3", "three");
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_NE(three.out.find("INFO: Fetching the messages over 3 more connections at once (read-only)."),
              std::string::npos)
        << three.out;
    EXPECT_EQ(Tree(base + "/three"), Tree(base + "/one"));
    EXPECT_EQ(LinesOf(three.out, "Summary: "), LinesOf(one.out, "Summary: "));
  }
  // Connections cut midway: what they did not fetch is fetched again, every message once.
  const int port = StartProxy({"--drop-after", "40000", "--drops", "4"});
  if (port == 0) GTEST_SKIP() << kNoProxy;
  const std::string dir = dir_ + "/many-eml/cut";
  const Outcome cut = RunThrough(port, {"--folder", "Many", "--dir", dir, "--connections", "3", "--pattern",
                                        "%SUBJECT% %INDEX%.eml", "--only-new"});
  StopProxy();
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(Tree(dir), Tree(dir_ + "/many-eml/one"));
}

TEST_F(ExportCommandTest, OnlyNewMessagesAndTheServerLeftAsItWas) {
  Run({"--list-folders"});  // a session of ours has seen the messages: none is \\Recent any more
  const std::string flags = Check("flags Fresh");
  ASSERT_EQ(std::count(flags.begin(), flags.end(), '\n'), 3) << flags;
  const std::string dir = dir_ + "/fresh";
  Outcome o = Run({"--only-new", "--folder", "Fresh", "--dir", dir, "--pattern", "%UID%-%FLAGS%.eml"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Check("flags Fresh"), flags) << "no message was marked read";
  // The names carry the server's UIDs and flags, as the second client sees them.
  std::set<std::string> expected = {".quillfern-state"};
  std::istringstream lines(flags);
  for (std::string uid, letters; lines >> uid >> letters;) expected.insert(uid + "-" + letters + ".eml");
  EXPECT_EQ(Files(dir), expected);

  o = Run({"--only-new", "--folder", "Fresh", "--dir", dir, "--pattern", "%UID%-%FLAGS%.eml"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("INFO: 3 messages were exported here before and are left out."), std::string::npos) << o.out;
  EXPECT_EQ(Files(dir), expected) << "the second run writes nothing";

  for (int i = 1; i <= 3; ++i) {
    server_->AddMessage(test::DovecotServer::kUser, "Fresh", "Subject: later " + std::to_string(i) + "\r\n\r\nx\r\n");
  }
  o = Run({"--only-new", "--folder", "Fresh", "--dir", dir, "--pattern", "%SUBJECT%.eml"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Files(dir).size(), expected.size() + 3);
  for (const char* name : {"later 1.eml", "later 2.eml", "later 3.eml"}) EXPECT_TRUE(Files(dir).count(name)) << name;

  // The folder made anew is renumbered: reported, and every message is new.
  Check("recreate Fresh 2");
  o = Run({"--only-new", "--folder", "Fresh", "--dir", dir, "--pattern", "%SUBJECT%.eml"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("The server has renumbered folder Fresh"), std::string::npos) << o.out;
  EXPECT_TRUE(Files(dir).count("again 1.eml") && Files(dir).count("again 2.eml"));

  // Asked for, the messages are marked read as they are exported.
  o = Run({"--mark-read", "--folder", "Fresh", "--dir", dir_ + "/read"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::istringstream after(Check("flags Fresh"));
  int seen = 0;
  for (std::string uid, letters; after >> uid >> letters; ++seen) EXPECT_NE(letters.find('S'), std::string::npos) << uid;
  EXPECT_EQ(seen, 2);
}

// A Maildir and an mbox file that python's mailbox module reads with every
// message, flag and date; a Dovecot pointed at the Maildir serves the same
// flags; an mbox append cut short is mended by the next run.
TEST_F(ExportCommandTest, OnlyNewTakesOverTheFilesOfAnExportMadeWithoutIt) {
  const std::string dir = dir_ + "/adopt";
  Outcome o = Run({"--folder", "Adopt", "--dir", dir, "--pattern", "%SUBJECT%.eml"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::set<std::string> files = Files(dir);
  ASSERT_EQ(files, (std::set<std::string>{"with id.eml", "no id.eml"}));
  // A file of the same name that is another message stays and is no reason to leave one out.
  std::ofstream(dir + "/other.eml") << "Message-ID: <other@example.org>\r\nSubject: other\r\n\r\ny\r\n";
  o = Run({"--only-new", "--folder", "Adopt", "--dir", dir, "--pattern", "%SUBJECT%.eml"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("INFO: 2 messages were in the directory from an earlier export: recorded, not written again."),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Summary: 0 exported; left out: 2 exported before;"), std::string::npos) << o.out;
  EXPECT_EQ(Files(dir), (std::set<std::string>{"with id.eml", "no id.eml", "other.eml", ".quillfern-state"}));
  o = Run({"--only-new", "--folder", "Adopt", "--dir", dir, "--pattern", "%SUBJECT%.eml"});
  EXPECT_NE(o.out.find("INFO: 2 messages were exported here before and are left out."), std::string::npos) << o.out;
  // A message that is not there is written, with the bytes it was compared by.
  const std::string again = dir_ + "/adopt-again";
  Run({"--folder", "Adopt", "--dir", again, "--pattern", "%SUBJECT%.eml"});
  const std::string written = test::FileText(again + "/no id.eml");
  fs::remove(again + "/no id.eml");
  o = Run({"--only-new", "--folder", "Adopt", "--dir", again, "--pattern", "%SUBJECT%.eml"});
  EXPECT_NE(o.out.find("Summary: 1 exported; left out: 1 exported before;"), std::string::npos) << o.out;
  EXPECT_EQ(test::FileText(again + "/no id.eml"), written);
}

// Only-new takes over files of the same folder's archive only, whatever its format.
TEST_F(ExportCommandTest, OnlyNewAdoptsTheSameFoldersArchiveAndNoOther) {
  const std::string dir = dir_ + "/shared";
  ASSERT_EQ(Run({"--folder", "Adopt", "--dir", dir, "--pattern", "%SUBJECT%.eml"}).status, 0);
  // Twin's copy of a message has Adopt's Message-ID: it is written, beside Adopt's files.
  Outcome o = Run({"--only-new", "--folder", "Twin", "--dir", dir});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find(dir + " holds the archive of folder Adopt, so folder Twin is exported into " + dir + "/Twin."),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Summary: 1 exported;"), std::string::npos) << o.out;
  EXPECT_NE(test::FileText(dir + "/Twin/1.eml").find("Subject: twin"), std::string::npos);
  EXPECT_EQ(Files(dir), (std::set<std::string>{"with id.eml", "no id.eml", "Twin"}));
  // An mbox of the folder beside its message files is an archive of its own: written whole.
  o = Run({"--only-new", "--folder", "Adopt", "--dir", dir, "--format", "mbox"});
  EXPECT_NE(o.out.find("Summary: 2 exported;"), std::string::npos) << o.out;
  EXPECT_NE(test::FileText(dir + "/Adopt.mbox").find("Subject: no id"), std::string::npos);
  // A Maildir written without only-new is taken over by the first run with it.
  const std::string maildir = dir_ + "/md";
  ASSERT_EQ(Run({"--folder", "Adopt", "--dir", maildir, "--format", "maildir"}).status, 0);
  o = Run({"--only-new", "--folder", "Adopt", "--dir", maildir, "--format", "maildir"});
  EXPECT_NE(o.out.find("INFO: 2 messages were in the directory from an earlier export: recorded, not written again."),
            std::string::npos)
      << o.out;
  EXPECT_EQ(std::distance(fs::directory_iterator(maildir + "/Adopt/cur"), {}), 2);
}

TEST_F(ExportCommandTest, MaildirAndMboxArchivesOpenInOtherMailPrograms) {
  Outcome o = Run({"--format", "maildir", "--exact", "--folder", "Archive", "--dir", dir_ + "/md"});
  ASSERT_EQ(o.status, 0) << o.err;
  o = Run({"--format", "mbox", "--exact", "--folder", "Archive", "--dir", dir_ + "/mb"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(PythonCheck(
      "m.select('Archive', readonly=True)\n"
      "typ, data = m.fetch('1:*', '(INTERNALDATE BODY.PEEK[])')\n"
      "server = {}\n"
      "for item in data:\n"
      "    if isinstance(item, tuple):\n"
      "        when = imaplib.Internaldate2tuple(item[0])\n"
      "        server[item[1]] = int(__import__('time').mktime(when))\n"
      "assert len(server) == 3\n"
      "md = mailbox.Maildir(str(d / 'md' / 'Archive'), factory=None, create=False)\n"
      "flags = {}\n"
      "for key in md.keys():\n"
      "    raw, msg = md.get_bytes(key), md.get_message(key)\n"
      "    assert raw in server, raw[:80]\n"
      "    assert int(os.stat(os.path.join(md._path, md._lookup(key))).st_mtime) == server[raw]\n"
      "    flags[msg['Subject']] = msg.get_flags()\n"
      "assert flags == {'RS': 'RS', 'F': 'F', 'DT': 'DT'}, flags\n"
      "mb = mailbox.mbox(str(d / 'mb' / 'Archive.mbox'), create=False)\n"
      "lf = lambda b: b.replace(b'\\r\\n', b'\\n').rstrip(b'\\n')\n"
      "unquote = lambda b: re.sub(rb'(?m)^>(>*From )', rb'\\1', b)\n"
      "unflag = lambda b: re.sub(rb'(?m)^X?-?Status: [A-Z]+\\n', b'', b)\n"
      "assert sorted(lf(unquote(unflag(mb.get_bytes(k)))) for k in mb.keys()) == sorted(lf(s) for s in server)\n"
      "mflags = {}\n"
      "for msg in mb:\n"
      "    assert msg.get_from().startswith('bounce@example.org '), msg.get_from()\n"
      "    mflags[msg['Subject']] = set(msg.get_flags())\n"
      "assert mflags == {'RS': set('ROA'), 'F': set('F'), 'DT': set('TD')}, mflags\n"
      "text = (d / 'mb' / 'Archive.mbox').read_bytes()\n"
      "assert b'\\n>From the start\\n>>From quoted\\n' in text, text\n"
      "assert b'\\n>>>From here\\nFrom\\n\\n' in text and text.endswith(b'no end\\n\\n'), text\n"));

  // Dovecot over the exported Maildir shows the messages with their flags.
  fs::copy(dir_ + "/md/Archive", server_->MailDir(test::DovecotServer::kUser) + "/.FromArchive",
           fs::copy_options::recursive);
  server_->AddFolder(test::DovecotServer::kUser, "FromArchive");
  const auto letters = [](const std::string& flags) {
    std::multiset<std::string> held;
    std::istringstream lines(flags);
    for (std::string uid, l; lines >> uid >> l;) held.insert(l);
    return held;
  };
  EXPECT_EQ(letters(Check("flags FromArchive")), letters(Check("flags Archive")));
  EXPECT_EQ(letters(Check("flags Archive")).size(), 3u);

  // An append that a killed run left cut short (its side file says it was
  // appending) is cut back to the last whole message.
  const std::string mbox = dir_ + "/mb/Archive.mbox";
  const auto whole = fs::file_size(mbox);
  std::ofstream(mbox, std::ios::app) << "From cut@example.org Tue Dec  1 09:00:00 2026\nSubject: cut";
  char record[32];
  std::snprintf(record, sizeof record, "A %020llu\n", static_cast<unsigned long long>(whole));
  std::ofstream(dir_ + "/mb/.Archive.mbox.length", std::ios::trunc) << record;
  o = Run({"--format", "mbox", "--folder", "Work", "--dir", dir_ + "/mb"});
  ASSERT_EQ(o.status, 0) << o.err;
  o = Run({"--format", "mbox", "--exact", "--folder", "Archive", "--dir", dir_ + "/mb"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("cut back to its last whole message"), std::string::npos) << o.err;
  EXPECT_EQ(fs::file_size(mbox), 2 * whole);
}

// Exact export, restore into an empty folder, exact export again: the same
// bytes, flags and dates, from a Maildir, an mbox file and message files
// alike; restoring twice adds nothing; a dry run adds nothing at all.
TEST_F(ExportCommandTest, RestoreGivesBackTheSameMessagesOnce) {
  for (const char* format : {"maildir", "mbox", "eml"}) {
    Outcome o = Run({"--format", format, "--exact", "--folder", "Archive", "--dir", dir_ + "/rt-" + format});
    ASSERT_EQ(o.status, 0) << o.err;
  }
  Outcome r = Restore({"--folder", "Planned", "--dry-run", dir_ + "/rt-maildir/Archive"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 messages would be restored into Planned"), std::string::npos) << r.out;
  const struct {
    std::string folder, source;
  } cases[] = {{"FromMaildir", dir_ + "/rt-maildir"}, {"FromMbox", dir_ + "/rt-mbox/Archive.mbox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    r = Restore({"--folder", c.folder, c.source});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Restored 3 messages into " + c.folder + ", 0 were there already"), std::string::npos) << r.out;
    r = Restore({"--folder", c.folder, c.source});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Restored 0 messages into " + c.folder + ", 3 were there already"), std::string::npos)
        << r.out;
  }
  // Message files carry no flags; their dates are the file times.
  r = Restore({"--folder", "FromFiles", dir_ + "/rt-eml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(PythonCheck(
      "def held(folder, flags=True):\n"
      "    typ, _ = m.select(folder, readonly=True)\n"
      "    assert typ == 'OK', folder\n"
      "    typ, data = m.fetch('1:*', '(FLAGS INTERNALDATE BODY.PEEK[])')\n"
      "    out = []\n"
      "    for item in data:\n"
      "        if isinstance(item, tuple):\n"
      "            f = sorted(set(re.search(rb'FLAGS \\(([^)]*)\\)', item[0]).group(1).split()) - {b'\\\\Recent'})\n"
      "            when = re.search(rb'INTERNALDATE \"([^\"]*)\"', item[0]).group(1)\n"
      "            out.append((item[1], f if flags else None, imaplib.Internaldate2tuple(b'INTERNALDATE \"' + when + b'\"')))\n"
      "    return sorted(out)\n"
      "archive = held('Archive')\n"
      "assert len(archive) == 3\n"
      "assert held('FromMaildir') == archive, (held('FromMaildir'), archive)\n"
      "lf = lambda b: b.rstrip(b'\\r\\n')\n"
      "mbox = [(lf(t), f, w) for t, f, w in held('FromMbox')]\n"
      "assert mbox == sorted((lf(t), f, w) for t, f, w in archive), (mbox, archive)\n"
      "files = [t for t, f, w in held('FromFiles', False)]\n"
      "assert files == [t for t, f, w in archive], files\n"
      "assert m.select('Planned')[0] == 'NO'\n"));
}

// --watch stays connected and exports what arrives: IDLE on one folder, a
// message appended by another client is written within seconds, and SIGTERM
// ends the watch cleanly.
TEST_F(ExportCommandTest, WatchExportsWhatArrivesUntilSigterm) {
  ASSERT_TRUE(PythonCheck("m.create('Watch')\n"));
  const std::string dir = dir_ + "/watch";
  const pid_t pid = Spawn({"--folder", "Watch", "--dir", dir, "--watch"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForText("out", "Watching folder Watch for new mail (IDLE).")) << test::FileText(dir_ + "/out");
  EXPECT_TRUE(PythonCheck("m.append('Watch', None, None, b'Subject: arrived\\r\\n\\r\\nnew mail\\r\\n')\n"));
  const bool arrived = WaitForFile(dir + "/1.eml");
  EXPECT_TRUE(arrived) << test::FileText(dir_ + "/out") << test::FileText(dir_ + "/err");
  ::kill(pid, SIGTERM);
  const Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 143) << o.err;
  // Only-new keeps its state: the message counts as exported for the next run.
  EXPECT_EQ(Files(dir), (std::set<std::string>{".quillfern-state", "1.eml"})) << "no partial or temporary file";
  EXPECT_TRUE(PythonCheck("m.delete('Watch')\n"));
}

// A watch whose server goes away tries again until it is back, and goes on
// exporting what arrives.
TEST_F(ExportCommandTest, AWatchWhoseServerWentAwayGoesOnWhenItIsBack) {
  const int port = StartProxy({});
  if (port == 0) GTEST_SKIP() << kNoProxy;
  ASSERT_TRUE(PythonCheck("m.create('Watch2')\n"));
  const std::string dir = dir_ + "/watch2";
  const pid_t pid = Spawn({"--host", "127.0.0.1", "--port", std::to_string(port), "--plain", "--user",
                           test::DovecotServer::kUser, "--password-file", dir_ + "/password", "--folder", "Watch2",
                           "--dir", dir, "--watch"},
                          false, false);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitForText("out", "Watching folder Watch2 for new mail (IDLE)."));
  StopProxy();  // the server goes away, in the watch's wait or in the export round that begins it
  EXPECT_TRUE(WaitForText("err", "connection")) << test::FileText(dir_ + "/err");
  ASSERT_EQ(StartProxy({}, port), port);  // and is back
  EXPECT_TRUE(PythonCheck("m.append('Watch2', None, None, b'Subject: after\\r\\n\\r\\nback again\\r\\n')\n"));
  const bool arrived = WaitForFile(dir + "/1.eml");
  EXPECT_TRUE(arrived) << test::FileText(dir_ + "/out") << test::FileText(dir_ + "/err");
  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid).status, 143);
  EXPECT_TRUE(PythonCheck("m.delete('Watch2')\n"));
}

}  // namespace
}  // namespace qf::cli
