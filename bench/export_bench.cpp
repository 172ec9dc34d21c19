// Exports 2,000 generated messages (about 1 GB, mixed sizes) from a local
// Dovecot over TLS through the export class, and sets the figures beside what
// bounds them: the floor that the command pattern imposes (one stray-input
// wait of 10 ms per size request), a plain loop of the same three fetches per
// message without writing anything, and mbsync copying the same folder.
// Prints wall time, CPU time and peak resident memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dovecot_server.h"
#include "exporter/export_run.h"
#include "imap/imap_client.h"
#include "mime/base64.h"
#include "mime/codec.h"
#include "platform/tls_socket_handler.h"
#include "test_certificates.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMessages = 2000;

struct Figures {
  double wall = 0, cpu = 0, peak_mib = 0;
};

double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Measures `body` (wall, CPU of this process, peak memory from now on).
template <typename Body>
Figures Measure(Body&& body) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const auto start = Clock::now();
  const double cpu = CpuSeconds(RUSAGE_SELF);
  body();
  return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds(RUSAGE_SELF) - cpu, PeakMiB()};
}

std::string Lines(const std::string& encoded) {
  std::string lines;
  for (std::size_t at = 0; at < encoded.size(); at += 76) lines.append(encoded, at, 76).append("\r\n");
  return lines;
}

// Mostly small messages, a quarter with attachments of 100 KB to 1 MB, a few
// of 2 to 15 MB: about 1 GB in all. Returns the size of the largest.
std::size_t Deliver(qf::test::DovecotServer& server) {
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
  }
  return largest;
}

void Connect(qf::imap::ImapClient& client, qf::platform::TlsSocketHandler& handler, std::uint16_t port) {
  client.SetIOHandler(&handler);
  client.SetUseTLS(qf::imap::UseTLSMode::utUseImplicitTLS);
  client.Host = "localhost";
  client.Port = port;
  client.Username = qf::test::DovecotServer::kUser;
  client.Password = qf::test::DovecotServer::kPassword;
  client.Connect(true);
  client.OpenMailbox("INBOX");
}

class QuietObserver final : public qf::exporter::ExportObserver {
 public:
  void LogInfo(const std::string& text) override { std::printf("  %s\n", text.c_str()); }
  void LogWarning(const std::string& text) override { std::printf("  %s\n", text.c_str()); }
  void BeginProgress(const std::string&, int, int) override {}
  void StepProgress(int) override {}
  void EndProgress() override {}
};

// Runs mbsync on a configuration that pulls INBOX into a new maildir; returns
// its wall and CPU time.
Figures RunMbsync(std::uint16_t port, const std::string& dir, const std::string& ca) {
  const std::string config = dir + "/mbsyncrc";
  std::filesystem::create_directories(dir + "/mail");
  std::ofstream(config) << "IMAPAccount bench\nHost localhost\nPort " << port << "\nUser "
                        << qf::test::DovecotServer::kUser << "\nPass \"" << qf::test::DovecotServer::kPassword
                        << "\"\nSSLType IMAPS\nCertificateFile " << ca
                        << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << dir
                        << "/mail/\nInbox " << dir << "/mail/INBOX\n\nChannel bench\nFar :remote:\nNear :local:\n"
                        << "Patterns INBOX\nSync Pull\nCreate Near\nSyncState *\n";
  const char* argv[] = {"mbsync", "-q", "-c", config.c_str(), "bench", nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, "mbsync", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return {-1, -1, 0};
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {std::chrono::duration<double>(Clock::now() - start).count(), cpu, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

}  // namespace

int main() {
  qf::test::TrustedCa trust(qf::test::TestCertificates::Get().ca_cert);
  qf::test::DovecotServer server;
  std::printf("Delivering %d messages...\n", kMessages);
  const std::size_t largest = Deliver(server);
  qf::test::TempDir out;

  qf::platform::TlsSocketHandler export_handler;
  qf::imap::ImapClient export_client;
  Connect(export_client, export_handler, server.ImapsPort());
  QuietObserver observer;
  qf::exporter::ExportRun run(export_client, observer, qf::exporter::LocaleFormats(), {}, 1);
  const Figures exported = Measure([&] { run.Run(out.Path() + "/export"); });
  export_client.Disconnect(true);

  // The command line's way: 1 ms of stray-input wait instead of the window's 10.
  qf::platform::TlsSocketHandler command_handler;
  qf::imap::ImapClient command_client;
  Connect(command_client, command_handler, server.ImapsPort());
  command_client.MilliSecsToWaitToClearBuffer = 1;
  qf::exporter::ExportRun command_run(command_client, observer, qf::exporter::LocaleFormats(), {}, 1);
  const Figures command = Measure([&] { command_run.Run(out.Path() + "/command"); });
  command_client.Disconnect(true);

  qf::platform::TlsSocketHandler loop_handler;
  qf::imap::ImapClient loop_client;
  Connect(loop_client, loop_handler, server.ImapsPort());
  const Figures loop = Measure([&] {
    for (int i = 1; i <= kMessages; ++i) {
      qf::message::Message header, whole;
      loop_client.FetchMessageSize(i);
      loop_client.FetchMessageHeader(i, header);
      loop_client.FetchMessage(i, whole);
    }
  });
  loop_client.Disconnect(true);

  const Figures mbsync = RunMbsync(server.ImapsPort(), out.Path() + "/mbsync", qf::test::TestCertificates::Get().ca_cert);
  const double floor = kMessages * 0.010;
  std::uint64_t bytes = 0;
  for (const auto& f : std::filesystem::directory_iterator(out.Path() + "/export")) bytes += f.file_size();
  std::printf("\nExport of %d messages (%.0f MB written, largest message %.1f MB) over TLS:\n", kMessages, bytes / 1e6,
              largest / 1e6);
  std::printf("  %-44s %9s %9s %12s\n", "", "wall s", "CPU s", "peak MiB");
  std::printf("  %-44s %9.2f %9.2f %12.1f\n", "export class (list pass + export pass)", exported.wall, exported.cpu,
              exported.peak_mib);
  std::printf("  %-44s %9.2f\n", "floor: N x 10 ms stray-input wait", floor);
  std::printf("  %-44s %9.2f %9.2f %12.1f\n", "plain loop: size, header, whole per message", loop.wall, loop.cpu,
              loop.peak_mib);
  std::printf("  %-44s %9.2f %9.2f %12.1f\n", "export class, 1 ms wait (quillfern-export)", command.wall,
              command.cpu, command.peak_mib);
  std::printf("  %-44s %9.2f %9.2f %12.1f\n", "mbsync pulling the same folder", mbsync.wall, mbsync.cpu, mbsync.peak_mib);
  std::printf("  wall / (floor + plain loop) = %.2f; CPU / mbsync CPU = %.2f; peak limit 3 x largest + 60 MB = %.1f MiB\n",
              exported.wall / (floor + loop.wall), exported.cpu / mbsync.cpu, (3.0 * largest + 60e6) / (1 << 20));
  std::printf("  quillfern-export's way / mbsync: wall %.2f, CPU %.2f\n", command.wall / mbsync.wall,
              command.cpu / mbsync.cpu);
  return 0;
}
