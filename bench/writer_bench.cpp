// Reading and writing back a mixed corpus in memory, beside GMime 3 parsing the
// same corpus and decoding every part; and writing a record that holds a
// 50 MiB attachment.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "message/attachment_file.h"
#include "message/message.h"
#include "message_file/message_reader.h"
#include "message_file/message_writer.h"
#include "mime/base64.h"
#include "mime/codec.h"

namespace {

// Encodes the data as one run of text, then cuts it into lines of 76 characters, each ended by
// CRLF, so a boundary line can follow directly.
std::string Base64Lines(const std::string& data) {
  qf::mime::EncoderMIME encoder;
  const std::string encoded = qf::mime::EncodeText(encoder, data);
  std::string lines;
  // Two line-end bytes per 76 characters is one per 38, and the extra 2 cover a short last line.
  // For 100 encoded characters this gives 100 + 2 + 2 = 104, just what the two lines need.
  lines.reserve(encoded.size() + encoded.size() / 38 + 2);
  // append stops at the end of the source, so the last line may be shorter than 76.
  for (std::size_t at = 0; at < encoded.size(); at += 76) lines.append(encoded, at, 76).append("\r\n");
  return lines;
}

// Adds whole lines of ten words until the size is reached, so the result can exceed the requested
// bytes by part of a line. It ends with CRLF, which puts a following boundary at the start of a
// line.
std::string Text(std::mt19937& random, std::size_t bytes) {
  static const char* const kWords[] = {"mail", "archive", "export", "folder", "message", "reader", "the", "and", "of"};
  std::string text;
  while (text.size() < bytes) {
    // The 9 must match the number of entries in kWords.
    for (int w = 0; w < 10; ++w) text.append(kWords[random() % 9]).append(" ");
    text.append("\r\n");
  }
  return text;
}

// A few hundred messages: plain, alternative, and mixed with an attachment of
// 10 KB to 5 MB.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> corpus = [] {
    std::vector<std::string> messages;
    // The fixed seed gives the same random sequence on every run; the corpus is then built once
    // and shared by both corpus benchmarks.
    std::mt19937 random(7);
    // Ends after the Date line without a blank line, so each case can add its own headers before
    // the body.
    const std::string head = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n";
    for (int i = 0; i < 300; ++i) {
      const std::string subject = "Subject: message " + std::to_string(i) + "\r\n";
      switch (i % 3) {
        case 0:
          messages.push_back(head + subject + "\r\n" + Text(random, 2000 + random() % 18000));
          break;
        case 1:
          messages.push_back(head + subject + "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
                             "--a\r\nContent-Type: text/plain\r\n\r\n" + Text(random, 4000) +
                             "--a\r\nContent-Type: text/html\r\n\r\n<p>" + Text(random, 6000) + "</p>\r\n--a--\r\n");
          break;
        default: {
          // Picks the size evenly on a logarithmic scale, so small attachments are as well
          // represented as large ones: half fall below about 224 KB, the square root of 10e3 times
          // 5e6.
          const double exponent = std::uniform_real_distribution<double>(std::log(10e3), std::log(5e6))(random);
          std::string data(static_cast<std::size_t>(std::exp(exponent)), '\0');
          for (char& c : data) c = static_cast<char>(random());
          messages.push_back(head + subject + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
                             "--m\r\nContent-Type: text/plain\r\n\r\n" + Text(random, 1000) +
                             "--m\r\nContent-Type: application/octet-stream; name=data.bin\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(data) + "--m--\r\n");
        }
      }
    }
    return messages;
  }();
  return corpus;
}

std::int64_t CorpusBytes() {
  std::int64_t total = 0;
  for (const std::string& m : Corpus()) total += static_cast<std::int64_t>(m.size());
  return total;
}

void BM_ReadAndRewriteCorpus(benchmark::State& state) {
  qf::platform::MemoryStream out;
  for (auto _ : state) {
    for (const std::string& text : Corpus()) {
      qf::message::Message record;
      // The two flags switch off the dot rule and headers-only reading, so the whole body is
      // parsed as it stands.
      qf::message_file::ReadMessageFromMemory(record, text, false, false);
      // Must come before the write; otherwise the output of all messages would pile up in the one
      // shared stream.
      out.Clear();
      qf::message_file::WriteToStream(record, out, false, qf::message_file::FileForm::kMessage);
      benchmark::DoNotOptimize(out.Data().data());
    }
  }
  // Counts the bytes of the source messages, not those written, which gives both corpus benchmarks
  // the same base.
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Corpus().size()));
}

// Callback for g_mime_message_foreach. Containers such as multiparts are passed over; writing a
// leaf part's content wrapper undoes its transfer encoding, and the null stream discards the
// result.
void DecodeEveryPart(GMimeObject*, GMimeObject* part, gpointer null_stream) {
  if (!GMIME_IS_PART(part)) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (content != nullptr) g_mime_data_wrapper_write_to_stream(content, static_cast<GMimeStream*>(null_stream));
}

void BM_GMimeParseAndDecodeCorpus(benchmark::State& state) {
  g_mime_init();
  GMimeStream* null_stream = g_mime_stream_null_new();
  for (auto _ : state) {
    for (const std::string& text : Corpus()) {
      GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
      GMimeParser* parser = g_mime_parser_new_with_stream(stream);
      GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
      if (message != nullptr) {
        g_mime_message_foreach(message, DecodeEveryPart, null_stream);
        g_object_unref(message);
      }
      // The parser, stream and message are references owned by this loop; without these releases
      // memory would grow with each pass over the corpus.
      g_object_unref(parser);
      g_object_unref(stream);
    }
  }
  g_object_unref(null_stream);
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Corpus().size()));
}

void BM_WriteFiftyMiBAttachment(benchmark::State& state) {
  constexpr std::size_t kBytes = 50u << 20;
  qf::message::Message record;
  record.Subject = "big";
  record.Date = 46000;
  record.SetEncoding(qf::message::MessageEncoding::meMIME);
  // The cast throws std::bad_cast if the new part is not an AttachmentFile. The reference points
  // to a part obtained from record, so record has to outlive it.
  auto& att = dynamic_cast<qf::message::AttachmentFile&>(record.CreateAttachmentPart({}));
  {
    // The enclosing block ends the life of the source stream before timing starts, so its buffer
    // is not held during the measured writes.
    std::string data(kBytes, '\0');
    std::mt19937_64 random(3);
    for (char& c : data) c = static_cast<char>(random());
    qf::platform::MemoryStream source(std::move(data));
    att.ImportStream(source);
  }
  att.FileName = "big.bin";
  qf::platform::MemoryStream out;
  for (auto _ : state) {
    out.Clear();
    qf::message_file::WriteToStream(record, out, false, qf::message_file::FileForm::kMessage);
    benchmark::DoNotOptimize(out.Data().data());
  }
  // Counts raw attachment bytes rather than the bytes written to the stream.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_ReadAndRewriteCorpus)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_GMimeParseAndDecodeCorpus)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_WriteFiftyMiBAttachment)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
