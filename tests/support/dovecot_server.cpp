/*
 * Runs a throwaway Dovecot as a child process and lets tests fill and observe it. The constructor
 * picks ports, writes the configuration, forks and waits until the ports answer; the destructor
 * ends the whole process group. Folders and messages are put straight into the maildirs on disk,
 * by the path layout the configuration names, and handed to the mail user. The process id doubles
 * as the group id, which both stopping and measuring CPU time rely on.
 */
#include "dovecot_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qf::test {
namespace {

constexpr const char* kDovecotBinary = "/usr/sbin/dovecot";
// The unprivileged user that owns the mail: Dovecot refuses to serve mail as root.
constexpr const char* kMailUser = "nobody";

}  // namespace

// Binds to port 0, which makes the kernel choose a port, and reads the choice back with
// getsockname. The socket is closed before returning, so nothing reserves the number for the
// caller.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Makes a real connection and drops it at once, so the server probed sees a client that comes and
// goes without a word.
bool AcceptsOnLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open sets the stream's error state too, so this one check also catches a path that
  // cannot be created.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

bool DovecotServer::Available() { return ::access(kDovecotBinary, X_OK) == 0; }

// The order matters: the ports are written into the configuration, and the configuration must be
// complete before the child starts. With "-F" Dovecot stays in the foreground, so pid_ remains the
// master's. If the exec fails the child exits with 127, which the wait below reports as a stop at
// start-up.
DovecotServer::DovecotServer(const DovecotOptions& options) : options_(options) {
  imap_port_ = FreeLoopbackPort();
  if (options_.tls) imaps_port_ = FreeLoopbackPort();
  WriteConfig();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);  // a group of its own, so that stopping reaches every child
    // Keep the daemon's output away from the test's pipes.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string config = dir_.Path() + "/dovecot.conf";
    ::execl(kDovecotBinary, kDovecotBinary, "-F", "-c", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  WaitUntilListening();
}

DovecotServer::~DovecotServer() {
  // A negative argument makes kill address a group. With pid_ at -1 it would be process 1, and
  // with 0 the test's own group. Further down the master is reaped before the group is polled,
  // since a zombie still counts as a member and would keep the loop running.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  // The master's children (imap, auth, ...) may linger after it: wait for the
  // whole group, and end it by force after a while.
  for (int i = 0; i < 500 && ::kill(-pid_, 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid_, SIGKILL);
}

void DovecotServer::WriteConfig() {
  namespace fs = std::filesystem;
  const std::string& d = dir_.Path();
  // Dovecot's unprivileged processes must reach the files below.
  fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec);
  const TestCertificates& certs = TestCertificates::Get();
  fs::copy_file(certs.server_cert, d + "/server.crt");
  fs::copy_file(certs.server_key, d + "/server.key");
  fs::create_directories(d + "/mail");
  fs::create_directories(d + "/run");
  fs::create_directories(d + "/state");
  // getpwnam returns static storage that the next such call may overwrite; the group id is read
  // from it again further down, so no other user look-up may come in between.
  const passwd* mail_user = ::getpwnam(kMailUser);
  if (mail_user == nullptr) throw std::runtime_error("no user 'nobody' for the test mail");
  ::chown((d + "/mail").c_str(), mail_user->pw_uid, mail_user->pw_gid);

  // A passwd-file line: name, password with its scheme, then empty fields. The user and group ids
  // and the home come from the static userdb below.
  WriteFile(d + "/users", std::string(kUser) + ":{PLAIN}" + kPassword + "::::::\n");
  std::ostringstream c;
  c << "protocols = imap\n"
    << "listen = 127.0.0.1\n"
    << "base_dir = " << d << "/run\n"
    << "state_dir = " << d << "/state\n"
    << "log_path = " << d << "/dovecot.log\n"
    << "disable_plaintext_auth = no\n"
    << "mail_location = maildir:" << d << "/mail/%u\n"
    // A refused log-in must not slow the next test down.
    << "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
  if (options_.tls) {
    // The "<" tells Dovecot to read the value from the file named after it.
    c << "ssl = yes\n"
      << "ssl_cert = <" << d << "/server.crt\n"
      << "ssl_key = <" << d << "/server.key\n";
  } else {
    c << "ssl = no\n";
  }
  if (options_.oauth2_introspection_url.empty()) {
    c << "auth_mechanisms = plain login\n";
  } else {
    // Each passdb is limited to its own mechanisms, so a token goes only to the introspection
    // endpoint and a password only to the users file.
    c << "auth_mechanisms = plain login xoauth2 oauthbearer\n"
      << "passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n  args = " << d << "/oauth2.conf\n}\n";
    WriteFile(d + "/oauth2.conf", "introspection_url = " + options_.oauth2_introspection_url +
                                      "\nintrospection_mode = post\nforce_introspection = yes\n"
                                      "username_attribute = username\nactive_attribute = active\nactive_value = true\n");
  }
  c << "passdb {\n  driver = passwd-file\n  mechanisms = plain login\n  args = scheme=PLAIN username_format=%u " << d
    << "/users\n}\n"
    << "userdb {\n  driver = static\n  args = uid=" << kMailUser << " gid=" << mail_user->pw_gid
    << " home=" << d << "/mail/%u\n}\n"
    << "service imap-login {\n"
    << "  inet_listener imap {\n    port = " << imap_port_ << "\n  }\n";
  // Port 0 turns the listener off. Leaving the block out would keep Dovecot's default, port 993.
  if (options_.tls) c << "  inet_listener imaps {\n    port = " << imaps_port_ << "\n    ssl = yes\n  }\n";
  else c << "  inet_listener imaps {\n    port = 0\n  }\n";
  c << "}\n";
  WriteFile(d + "/dovecot.conf", c.str());
}

// Tries every 50 ms for up to 20 seconds. Both ways of failing put Dovecot's log into the
// exception, as the daemon's own output goes to /dev/null.
void DovecotServer::WaitUntilListening() {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(20);
  while (steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG returns at once, with pid_ only when the child has ended. That also reaps it, so the
    // number is no longer ours and is cleared.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("dovecot stopped at start-up:\n" + LogText());
    }
    // imaps_port_ stays 0 without TLS, and then the plain port alone decides.
    if (AcceptsOnLoopback(imap_port_) && (imaps_port_ == 0 || AcceptsOnLoopback(imaps_port_))) return;
    std::this_thread::sleep_for(milliseconds(50));
  }
  throw std::runtime_error("dovecot did not start listening:\n" + LogText());
}

// Must agree with mail_location in WriteConfig, where %u is the user name.
std::string DovecotServer::MailDir(const std::string& user) const {
  return dir_.Path() + "/mail/" + user;
}

namespace {

// Hands a path and everything below it to the mail user.
void GiveToMailUser(const std::filesystem::path& path) {
  const passwd* user = ::getpwnam(kMailUser);
  ::chown(path.c_str(), user->pw_uid, user->pw_gid);
  // AddMessage passes a single file, on which the directory iterator would throw. The iterator
  // does not visit the starting path itself, hence the separate chown above.
  if (!std::filesystem::is_directory(path)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    ::chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
  }
}

}  // namespace

void DovecotServer::AddFolder(const std::string& user, const std::string& stored_name) {
  // An empty name means the maildir itself, the INBOX; "Work" for alice becomes mail/alice/.Work.
  // Folders that exist already are left as they are, so AddMessage can call this every time.
  const std::filesystem::path folder = MailDir(user) + (stored_name.empty() ? "" : "/." + stored_name);
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(folder / sub);
  // Covers the whole maildir, not just the folder, because create_directories may have made the
  // user's directory as well.
  GiveToMailUser(MailDir(user));
}

void DovecotServer::AddMessage(const std::string& user, const std::string& stored_folder,
                               const std::string& content, const std::string& maildir_flags) {
  AddFolder(user, stored_folder);
  const std::string folder = MailDir(user) + (stored_folder.empty() ? "" : "/." + stored_folder);
  // The counter runs over all users and folders, so no two deliveries share a name. A first
  // message with flags "RS" becomes cur/1700000000.M1P1.quillfern-test:2,RS; without flags it
  // lands in new under the bare name.
  const std::string name = "1700000000.M" + std::to_string(++delivered_) + "P1.quillfern-test";
  const std::string path = maildir_flags.empty() ? folder + "/new/" + name : folder + "/cur/" + name + ":2," + maildir_flags;
  WriteFile(path, content);
  GiveToMailUser(path);
}

std::string DovecotServer::LogText() const {
  // Before Dovecot has made its log the stream does not open, and the result is an empty string.
  std::ifstream in(dir_.Path() + "/dovecot.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// The fields of /proc/<pid>/stat after the command name, from field 3 on;
// empty when the process is gone.
std::vector<std::string> StatFields(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> fields;
  // The command name stands in parentheses and may itself hold spaces or ")", so the split starts
  // after the last ")". From "42 (a) b) S 1 42" the fields are S, 1 and 42.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return fields;
  std::istringstream rest(stat.substr(name_end + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

std::string DovecotServer::LogTextOnceItHolds(const std::string& text) const {
  std::string log = LogText();
  for (int i = 0; i < 500 && log.find(text) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = LogText();
  }
  return log;
}

double DovecotServer::CpuSeconds() const {
  // Fields (numbered as in proc(5)): 5 pgrp, 14 utime, 15 stime, 16 cutime, 17 cstime.
  const auto field = [](const std::vector<std::string>& f, int n) { return std::stod(f[static_cast<std::size_t>(n - 3)]); };
  double ticks = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> f = StatFields(pid);
    // Index 14, field 17, is the highest one used, hence at least 15 fields. A process that ended
    // since /proc was listed has none and is passed over here too. The group equals pid_ because
    // the child called setpgid before the exec.
    if (f.size() < 15 || field(f, 5) != pid_) continue;  // another program
    ticks += field(f, 14) + field(f, 15);
    // The master has reaped the sessions that ended: their time is its children's.
    if (pid == std::to_string(pid_)) ticks += field(f, 16) + field(f, 17);
  }
  // The kernel counts in clock ticks: at 100 per second, 250 ticks are 2.5 seconds.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace qf::test
