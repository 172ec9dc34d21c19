// Throughput of the transfer encodings on 50 MiB of data, printed beside
// Python's binascii on the same data in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mime/base64.h"
#include "mime/message_encoder.h"
#include "mime/quoted_printable.h"
#include "platform/stream.h"

namespace {

// Builds two 50 MiB inputs once, times the MIME encoders and decoders on them through RunCoding,
// then hands the same bytes to a Python script for comparison. Each benchmark prepares its input
// before RunCoding starts the timed loop, so generating, encoding and splitting stay out of the
// figures. Main runs the benchmarks first and the script after them, and its exit code reflects
// only the script.
constexpr std::size_t kDataSize = 50u << 20;

// Built on the first call and kept for the whole run; the fixed seed gives the same bytes every
// time. The size must stay a multiple of 8, or the last few bytes remain zero.
const std::string& BinaryData() {
  static const std::string data = [] {
    std::mt19937_64 generator(42);
    std::string d(kDataSize, '\0');
    for (std::size_t i = 0; i + 8 <= d.size(); i += 8) {
      const std::uint64_t v = generator();
      std::memcpy(d.data() + i, &v, 8);
    }
    return d;
  }();
  return data;
}

// Mostly printable text in lines of up to 100 characters, with some 8-bit bytes,
// like the body of a message in a Western European language.
const std::string& TextData() {
  static const std::string data = [] {
    std::mt19937 generator(7);
    std::string d;
    d.reserve(kDataSize);
    std::size_t column = 0;
    while (d.size() < kDataSize) {
      // One draw decides the kind of character: past column 60, 0 to 2 end the line; otherwise 0
      // to 14 give a space, 15 and 16 a byte from 0xE0 to 0xFF, and the rest a letter.
      const unsigned r = generator() % 100;
      if (column > 60 && r < 3) {
        d += "\r\n";
        column = 0;
        continue;
      }
      d += r < 15 ? ' ' : r < 17 ? static_cast<char>(0xE0 + generator() % 32)
                               : static_cast<char>('a' + generator() % 26);
      ++column;
    }
    // A line break added at the last free byte overshoots by one, so the text is cut back to the
    // exact size.
    d.resize(kDataSize);
    return d;
  }();
  return data;
}

std::vector<std::string> Base64Lines() {
  qf::platform::MemoryStream source(BinaryData()), target;
  qf::mime::MessageEncoderMIME().EncodeAttachment(source, target);
  std::vector<std::string> lines;
  const std::string& text = target.Data();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    // Skips the CRLF, which is left out of the stored line. The split relies on the last line
    // ending in CRLF too.
    at = end + 2;
  }
  return lines;
}

// Runs `code(target)` once per iteration on a reused target, so the run
// measures coding rather than page faults of fresh memory.
template <typename Code>
void RunCoding(benchmark::State& state, std::size_t target_capacity, Code code) {
  qf::platform::MemoryStream target;
  target.Reserve(target_capacity);
  for (auto _ : state) {
    target.Clear();
    code(target);
    benchmark::DoNotOptimize(target.Data().data());
  }
  // Counts unencoded bytes for encoders and decoders alike, so their rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}

void BM_Base64Encode76Columns(benchmark::State& state) {
  qf::platform::MemoryStream source(BinaryData());
  // Each 57 input bytes become 76 characters plus CRLF, 78 in all. 50 MiB makes 919,803 full lines
  // and leaves 29 bytes, whose 40 characters and CRLF fit in the extra 80.
  RunCoding(state, kDataSize / 57 * 78 + 80,
            [&](qf::platform::MemoryStream& target) { qf::mime::MessageEncoderMIME().EncodeAttachment(source, target); });
}

void BM_Base64DecodeLineByLine(benchmark::State& state) {
  const std::vector<std::string> lines = Base64Lines();
  RunCoding(state, kDataSize, [&](qf::platform::MemoryStream& target) {
    qf::mime::DecoderMIMELineByLine decoder;
    decoder.StartDecoding(target);
    for (const std::string& line : lines) decoder.DecodeText(line);
    decoder.FinishDecoding();
  });
}

void BM_QuotedPrintableEncode(benchmark::State& state) {
  qf::platform::MemoryStream source(TextData());
  // An escaped byte takes three characters, but only about 2% of the text is 8-bit, so double the
  // size leaves ample room.
  RunCoding(state, kDataSize * 2, [&](qf::platform::MemoryStream& target) {
    qf::mime::MessageEncoderQuotedPrintable().EncodeAttachment(source, target);
  });
}

void BM_QuotedPrintableDecode(benchmark::State& state) {
  qf::mime::EncoderQuotedPrintable encoder;
  const std::string encoded = qf::mime::EncodeText(encoder, TextData());
  RunCoding(state, kDataSize, [&](qf::platform::MemoryStream& target) {
    qf::mime::DecoderQuotedPrintable decoder;
    decoder.StartDecoding(target);
    decoder.DecodeText(encoded);
    decoder.FinishDecoding();
  });
}

// The way the message reader decodes a part: one line per call.
void BM_QuotedPrintableDecodeLineByLine(benchmark::State& state) {
  qf::mime::EncoderQuotedPrintable encoder;
  const std::string encoded = qf::mime::EncodeText(encoder, TextData());
  // These views point into `encoded`, which must stay alive and unchanged while they are used.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0, lf; start < encoded.size(); start = lf + 1) {
    lf = encoded.find('\n', start);
    // Ends a last line that has no LF: in "ab\ncd" the second search fails, lf becomes 4, the view
    // is "cd", and start moves to 5, which stops the loop.
    if (lf == std::string::npos) lf = encoded.size() - 1;
    lines.push_back(std::string_view(encoded).substr(start, lf + 1 - start));
  }
  RunCoding(state, kDataSize, [&](qf::platform::MemoryStream& target) {
    qf::mime::DecoderQuotedPrintable decoder;
    decoder.StartDecoding(target);
    for (const std::string_view line : lines) decoder.DecodeText(line);
    decoder.FinishDecoding();
  });
}

BENCHMARK(BM_Base64Encode76Columns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64DecodeLineByLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedPrintableDecodeLineByLine)->Unit(benchmark::kMillisecond);

void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the data is written out before
  // Python opens the file.
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The same data through Python's binascii, for comparison.
  const std::string binary_path = "codec_bench_binary.dat", text_path = "codec_bench_text.dat";
  WriteFile(binary_path, BinaryData());
  WriteFile(text_path, TextData());
  // Python writes to the same stdout, so buffered results must go out first to keep the order.
  std::fflush(stdout);
  const std::string command =
      "python3 '" QF_BENCH_DIR "/binascii_baseline.py' " + binary_path + " " + text_path;
  const int rc = std::system(command.c_str());
  std::remove(binary_path.c_str());
  std::remove(text_path.c_str());
  return rc == 0 ? 0 : 1;
}
