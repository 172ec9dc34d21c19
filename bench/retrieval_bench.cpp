// A 50 MiB message (one base64 attachment): read from memory by the message
// reader, and fetched whole from a local Dovecot over TLS and read (wall time:
// the server shares the machine). Reports throughput and how far resident
// memory rose above what the benchmark set up.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "dovecot_server.h"
#include "imap/imap_client.h"
#include "message/message.h"
#include "message_file/message_reader.h"
#include "mime/base64.h"
#include "mime/codec.h"
#include "platform/file_stream.h"
#include "platform/tls_socket_handler.h"
#include "test_certificates.h"

namespace {

constexpr std::size_t kAttachmentBytes = 50u << 20;

const std::string& BigMessage() {
  static const std::string text = [] {
    std::string data(kAttachmentBytes, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(data.data() + i, &v, 8);
    }
    qf::mime::EncoderMIME encoder;
    const std::string encoded = qf::mime::EncodeText(encoder, data);
    std::string lines;  // 76 characters a line, as mail programs send it
    lines.reserve(encoded.size() + encoded.size() / 38);
    for (std::size_t at = 0; at < encoded.size(); at += 76) lines.append(encoded, at, 76).append("\r\n");
    return "From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
           "--b\r\nContent-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           lines + "--b--\r\n";
  }();
  return text;
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// Starts a new peak of resident memory from what is resident now.
double ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusMiB("VmRSS");
}

// Reports how far resident memory rose above `baseline` during the benchmark,
// beside the message size.
void ReportPeakMemory(benchmark::State& state, double baseline) {
  state.counters["extra_peak_rss_MiB"] = StatusMiB("VmHWM") - baseline;
  state.counters["message_MiB"] = static_cast<double>(BigMessage().size()) / (1 << 20);
}

void BM_ReadFiftyMiBFromMemory(benchmark::State& state) {
  const std::string& text = BigMessage();
  const double baseline = ResetPeakMemory();
  for (auto _ : state) {
    qf::message::Message record;
    qf::message_file::ReadMessageFromMemory(record, text, false, false);
    benchmark::DoNotOptimize(record.MessageParts.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  ReportPeakMemory(state, baseline);
}

// The same message read from a file, as a message file is: the reader takes
// it a window at a time, so memory stays well under the message's size
// (extra_peak_rss_MiB beside message_MiB; the aim is under twice the message).
void BM_ReadFiftyMiBFromFile(benchmark::State& state) {
  const qf::test::TempDir dir;
  const std::string path = dir.Path() + "/big.eml";
  std::ofstream(path, std::ios::binary) << BigMessage();
  const double baseline = ResetPeakMemory();
  for (auto _ : state) {
    qf::platform::FileStream file(path, qf::platform::FileStream::Mode::kRead);
    qf::message::Message record;
    qf::message_file::ReadFromStream(record, file, false);
    benchmark::DoNotOptimize(record.MessageParts.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigMessage().size()));
  ReportPeakMemory(state, baseline);
}

void BM_FetchFiftyMiBOverTls(benchmark::State& state) {
  qf::test::TrustedCa trust(qf::test::TestCertificates::Get().ca_cert);
  qf::test::DovecotServer server;
  server.AddMessage(qf::test::DovecotServer::kUser, "", BigMessage());
  qf::platform::TlsSocketHandler handler;
  qf::imap::ImapClient client;
  client.SetIOHandler(&handler);
  client.SetUseTLS(qf::imap::UseTLSMode::utUseImplicitTLS);
  client.Host = "localhost";
  client.Port = server.ImapsPort();
  client.Username = qf::test::DovecotServer::kUser;
  client.Password = qf::test::DovecotServer::kPassword;
  client.Connect(true);
  client.OpenMailbox("INBOX");
  const double baseline = ResetPeakMemory();
  const double server_before = server.CpuSeconds();
  for (auto _ : state) {
    qf::message::Message record;
    if (!client.FetchMessage(1, record)) state.SkipWithError("the fetch was refused");
    benchmark::DoNotOptimize(record.MessageParts.Count());
  }
  // What Dovecot's session spent per fetch: a rate above it is out of reach.
  state.counters["server_cpu_ms_per_fetch"] =
      (server.CpuSeconds() - server_before) * 1000 / static_cast<double>(state.iterations());
  client.Disconnect(true);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigMessage().size()));
  ReportPeakMemory(state, baseline);
}

BENCHMARK(BM_ReadFiftyMiBFromMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFiftyMiBFromFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FetchFiftyMiBOverTls)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
