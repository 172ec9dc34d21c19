// Exports 2,000 generated messages (about 1 GB, mixed sizes) from a local
// Dovecot over TLS with quillfern-export, beside mbsync pulling the same
// folder and a plain python imaplib loop writing one file per message: on
// loopback, and through a proxy that adds 10 ms each way (a 20 ms round trip)
// for a folder of the first 300 messages. Then four folders of 500 messages
// of 60 KB from a second Dovecot: quillfern-export with --all-folders over
// four connections and over one, beside mbsync syncing every folder; on
// loopback, through the proxy, and through the proxy holding each connection
// to 4 MB/s as providers throttle one session. Prints wall time, CPU time and
// peak resident memory of each program, and checks that every message was
// written.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>

#include "dovecot_server.h"
#include "mime/base64.h"
#include "mime/codec.h"
#include "test_certificates.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMessages = 2000;

struct Figures {
  double wall = 0, cpu = 0, peak_mib = 0;
  double server_cpu = 0;  // what Dovecot spent meanwhile
};

std::string Lines(const std::string& encoded) {
  std::string lines;
  for (std::size_t at = 0; at < encoded.size(); at += 76) lines.append(encoded, at, 76).append("\r\n");
  return lines;
}

// Mostly small messages, a quarter with attachments of 100 KB to 1 MB, a few
// of 2 to 15 MB: about 1 GB in all. Returns the size of the largest.
std::size_t Deliver(qf::test::DovecotServer& server, int proxied) {
  std::mt19937 random(11);
  std::size_t largest = 0;
  qf::mime::EncoderMIME encoder;
  for (int i = 0; i < kMessages; ++i) {
    std::string text = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: message " + std::to_string(i) +
                       "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    const int kind = i % 20;
    std::size_t attachment = 0;
    if (kind >= 15 && kind < 19) attachment = 100000 + random() % 900000;
    if (kind == 19) attachment = 2000000 + random() % 13000000;
    if (attachment == 0) {
      text += "Content-Type: text/plain\r\n\r\n" + std::string(2000 + random() % 18000, 't') + "\r\n";
    } else {
      std::string data(attachment, '\0');
      for (char& c : data) c = static_cast<char>(random());
      text += "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
              "--b\r\nContent-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
              Lines(qf::mime::EncodeText(encoder, data)) + "--b--\r\n";
    }
    largest = std::max(largest, text.size());
    server.AddMessage(qf::test::DovecotServer::kUser, "", text);
    if (i < proxied) server.AddMessage(qf::test::DovecotServer::kUser, "Proxied", text);
  }
  return largest;
}

// The peak resident memory of a running process since its exec.
double PeakMiBOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Runs a program to its end; its wall time, CPU time and peak memory.
Figures RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {-1, -1, 0};
  // The child's own peak, sampled from its status: its rusage maxrss would
  // count the bench's memory, which the spawned child starts out sharing.
  double peak_mib = 0;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
    peak_mib = std::max(peak_mib, PeakMiBOf(pid));
    ::usleep(20000);
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("  %s ended with status %d\n", args[0].c_str(), status);
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu, peak_mib};
}

// Files under `dir`, in every subdirectory.
int CountFiles(const std::string& dir) {
  int n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') ++n;
  }
  return n;
}

// quillfern-export with `what` (a --folder or --all-folders, and more).
Figures RunCommand(std::uint16_t port, std::vector<std::string> what, const std::string& dir,
                   const std::string& password) {
  std::vector<std::string> args = {QF_EXPORT_BINARY, "--host", "localhost", "--port", std::to_string(port), "--tls",
                                   "--user", qf::test::DovecotServer::kUser, "--password-file", password, "--dir", dir,
                                   "--quiet"};
  args.insert(args.end(), what.begin(), what.end());
  return RunProgram(args);
}

Figures RunMbsync(std::uint16_t port, const std::string& folder, const std::string& dir, const std::string& ca) {
  const std::string config = dir + "/mbsyncrc";
  std::filesystem::create_directories(dir + "/mail");
  std::ofstream(config) << "IMAPAccount bench\nHost localhost\nPort " << port << "\nUser "
                        << qf::test::DovecotServer::kUser << "\nPass \"" << qf::test::DovecotServer::kPassword
                        << "\"\nSSLType IMAPS\nCertificateFile " << ca
                        << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << dir
                        << "/mail/\nInbox " << dir << "/mail/INBOX\n\nChannel bench\nFar :remote:\nNear :local:\n"
                        << "Patterns " << folder << "\nSync Pull\nCreate Near\nSyncState *\n";
  return RunProgram({"mbsync", "-q", "-c", config, "bench"});
}

// A plain loop: one FETCH of the whole message per message, one file each.
Figures RunImaplib(std::uint16_t port, const std::string& folder, const std::string& dir, const std::string& password,
                   const std::string& ca) {
  std::filesystem::create_directories(dir + "/files");
  const std::string script = dir + "/loop.py";
  std::ofstream(script) << "import imaplib, ssl, sys, pathlib\n"
                           "port, user, pw, folder, out, ca = sys.argv[1:7]\n"
                           "m = imaplib.IMAP4_SSL('localhost', int(port), ssl_context=ssl.create_default_context(cafile=ca))\n"
                           "m.login(user, pathlib.Path(pw).read_text().strip())\n"
                           "typ, data = m.select(folder, readonly=True)\n"
                           "for i in range(1, int(data[0]) + 1):\n"
                           "    typ, d = m.fetch(str(i), '(BODY.PEEK[])')\n"
                           "    pathlib.Path(out, f'{i}.eml').write_bytes(d[0][1])\n"
                           "m.logout()\n";
  return RunProgram({"python3", script, std::to_string(port), qf::test::DovecotServer::kUser, password, folder,
                     dir + "/files", ca});
}

// The latency proxy, running while the object lives.
class LatencyProxy {
 public:
  // `rate_kb`: each connection's flow to the client held to this many KB/s; 0: free.
  LatencyProxy(std::uint16_t target, int delay_ms, const std::string& ready, int rate_kb = 0)
      : port_(qf::test::FreeLoopbackPort()) {
    const std::string script = QF_LATENCY_PROXY;
    std::vector<std::string> args = {"python3", script, std::to_string(port_), "127.0.0.1", std::to_string(target),
                                     std::to_string(delay_ms), "--ready-file", ready};
    if (rate_kb > 0) args.insert(args.end(), {"--rate", std::to_string(rate_kb)});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!std::filesystem::exists(script) || posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i) ::usleep(10000);
  }
  ~LatencyProxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return pid_ > 0; }
  std::uint16_t Port() const { return port_; }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

void Row(const char* name, const Figures& f, int files, int expected) {
  std::printf("  %-24s %8.2f %8.2f %10.1f %12.2f %7d%s\n", name, f.wall, f.cpu, f.peak_mib, f.server_cpu, files,
              files == expected ? "" : "  (not all written)");
}

// The median of each figure over the runs (each figure on its own).
Figures Median(std::vector<Figures> runs) {
  const auto median = [&runs](double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : runs) values.push_back(f.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {median(&Figures::wall), median(&Figures::cpu), median(&Figures::peak_mib), median(&Figures::server_cpu)};
}

// Runs `tool` `runs` times into fresh directories under `base` and returns the
// median figures, with the server's CPU time of each run.
template <typename Tool>
Figures Measure(const qf::test::DovecotServer& server, int runs, const std::string& base, Tool tool) {
  std::vector<Figures> all;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove_all(base);
    const double server_before = server.CpuSeconds();
    Figures f = tool(base);
    f.server_cpu = server.CpuSeconds() - server_before;
    all.push_back(f);
  }
  return Median(all);
}

// One table: each tool over each link, into fresh directories under `base`.
struct Tool {
  const char* name;
  std::function<Figures(std::uint16_t port, const std::string& dir)> run;
  const char* files_under;  // where its files are, under its directory
};
struct Link {
  const char* name;
  std::uint16_t port;
};

void Table(const qf::test::DovecotServer& server, int runs, const std::string& base, const std::vector<Link>& links,
           const std::vector<Tool>& tools, int messages) {
  for (const Link& link : links) {
    std::printf("\n%s, TLS, %d messages:\n", link.name, messages);
    std::printf("  %-24s %8s %8s %10s %12s %7s\n", "", "wall s", "CPU s", "peak MiB", "server CPU s", "files");
    std::vector<Figures> figures;
    for (const Tool& tool : tools) {
      const std::string dir = base + "/" + std::to_string(link.port) + "/" + std::to_string(figures.size());
      figures.push_back(Measure(server, runs, dir, [&](const std::string& d) { return tool.run(link.port, d); }));
      Row(tool.name, figures.back(), CountFiles(dir + tool.files_under), messages);
    }
    for (std::size_t i = 1; i < tools.size(); ++i) {
      std::printf("  %s / %s: wall %.2f, CPU %.2f\n", tools[0].name, tools[i].name, figures[0].wall / figures[i].wall,
                  figures[0].cpu / figures[i].cpu);
    }
  }
}

// Four folders of 500 messages of about 60 KB, in a Dovecot of their own, so
// that syncing every folder takes just these: first one folder alone, then
// all four.
void FourFolders(const std::string& ca, const std::string& password, const std::string& base, int runs) {
  constexpr int kFolders = 4, kPerFolder = 500;
  qf::test::DovecotServer server;
  std::mt19937 random(7);
  qf::mime::EncoderMIME encoder;
  for (int f = 1; f <= kFolders; ++f) {
    const std::string folder = "Folder" + std::to_string(f);
    server.AddFolder(qf::test::DovecotServer::kUser, folder);
    for (int i = 0; i < kPerFolder; ++i) {
      std::string data(44000, '\0');
      for (char& c : data) c = static_cast<char>(random());
      server.AddMessage(qf::test::DovecotServer::kUser, folder,
                        "From: Ann <ann@example.org>\r\nSubject: " + folder + " " + std::to_string(i) +
                            "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            Lines(qf::mime::EncodeText(encoder, data)));
    }
  }
  LatencyProxy proxy(server.ImapsPort(), 10, base + "-proxy-ready");
  LatencyProxy throttled(server.ImapsPort(), 10, base + "-throttled-ready", 4096);
  std::vector<Link> links = {{"four folders, loopback", server.ImapsPort()}};
  if (proxy.Running()) links.push_back({"four folders, proxy, 10 ms each way", proxy.Port()});
  if (throttled.Running()) links.push_back({"four folders, proxy, 10 ms, 4 MB/s a connection", throttled.Port()});
  const auto ours = [&](const char* connections) {
    return [&password, connections](std::uint16_t port, const std::string& dir) {
      return RunCommand(port, {"--all-folders", "--connections", connections}, dir, password);
    };
  };
  // One of the folders alone: its export pass fetched over four connections, or one.
  const auto one_folder = [&password](const char* connections) {
    return [&password, connections](std::uint16_t port, const std::string& dir) {
      return RunCommand(port, {"--folder", "Folder1", "--connections", connections}, dir, password);
    };
  };
  Table(server, runs, base + "/single", links,
        {{"quillfern-export, 4 conn.", one_folder("4"), ""},
         {"mbsync", [&](std::uint16_t port, const std::string& dir) { return RunMbsync(port, "Folder1", dir, ca); },
          "/mail"},
         {"quillfern-export, 1 conn.", one_folder("1"), ""}},
        kPerFolder);
  Table(server, runs, base, links,
        {{"quillfern-export, 4 conn.", ours("4"), ""},
         {"mbsync, Patterns *", [&](std::uint16_t port, const std::string& dir) { return RunMbsync(port, "*", dir, ca); },
          "/mail"},
         {"quillfern-export, 1 conn.", ours("1"), ""}},
        kFolders * kPerFolder);
}

// One folder of 2,000 mixed messages on loopback, and the first 300 of them
// through the proxy.
void OneFolder(const std::string& ca, const std::string& password, const std::string& base, int runs) {
  qf::test::DovecotServer server;
  constexpr int kProxied = 300;
  std::printf("Delivering %d messages (and the first %d again into a second folder)...\n", kMessages, kProxied);
  const std::size_t largest = Deliver(server, kProxied);
  std::printf("Largest message %.1f MB; peak limit 3 x largest + 60 MB = %.1f MiB.\n", largest / 1e6,
              (3.0 * largest + 60e6) / (1 << 20));
  LatencyProxy proxy(server.ImapsPort(), 10, base + "-proxy-ready");
  struct FolderOverLink {
    Link link;
    const char* folder;
    int messages;
  };
  std::vector<FolderOverLink> links = {{{"loopback", server.ImapsPort()}, "INBOX", kMessages}};
  if (proxy.Running()) links.push_back({{"proxy, 10 ms each way", proxy.Port()}, "Proxied", kProxied});
  for (const FolderOverLink& l : links) {
    const std::string folder = l.folder;
    Table(server, runs, base, {l.link},
          {{"quillfern-export",
            [&](std::uint16_t port, const std::string& dir) { return RunCommand(port, {"--folder", folder}, dir, password); },
            ""},
           {"mbsync", [&](std::uint16_t port, const std::string& dir) { return RunMbsync(port, folder, dir, ca); },
            "/mail"},
           {"python imaplib loop",
            [&](std::uint16_t port, const std::string& dir) { return RunImaplib(port, folder, dir, password, ca); },
            "/files"}},
          l.messages);
  }
}

}  // namespace

// `export_bench one` or `export_bench four` runs one part; without either, both.
int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "";
  const std::string ca = qf::test::TestCertificates::Get().ca_cert;
  qf::test::TrustedCa trust(ca);
  qf::test::TempDir out;
  const std::string password = out.Path() + "/password";
  std::ofstream(password) << qf::test::DovecotServer::kPassword << "\n";
  if (!std::filesystem::exists(QF_LATENCY_PROXY)) {
    std::printf("The latency proxy (%s) is not there: only loopback is measured.\n", QF_LATENCY_PROXY);
  }
  // QF_BENCH_RUNS runs of each tool (3 by default); medians are shown.
  const char* runs_text = std::getenv("QF_BENCH_RUNS");
  const int runs = std::max(1, runs_text != nullptr ? std::atoi(runs_text) : 3);
  std::printf("Median of %d runs each; server CPU is what Dovecot spent during the run.\n", runs);
  if (part != "four") OneFolder(ca, password, out.Path() + "/one", runs);
  if (part != "one") FourFolders(ca, password, out.Path() + "/four", runs);
  return 0;
}
