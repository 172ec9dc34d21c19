// Header lists, address lists and messages of many attachments at growing sizes: the time per line or per
// address must stay flat (linear total), which Google Benchmark's complexity
// fit reports as O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "message/email_address.h"
#include "message/encoded_words.h"
#include "message/header_list.h"
#include "message/message.h"
#include "message_file/message_reader.h"

namespace {

using qf::message::EmailAddressList;
using qf::message::HeaderList;

// A header block of n lines: n/2 headers, each with one continuation line,
// and at its end the header that is looked up.
HeaderList HeaderBlock(std::size_t n) {
  HeaderList list;
  for (std::size_t i = 0; i + 2 < n; i += 2) {
    list.Add("Received: from host" + std::to_string(i) + " by relay");
    list.Add("\twith ESMTP id " + std::to_string(i));
  }
  list.Add("Subject: found at the end");
  return list;
}

void BM_HeaderLookupOverLines(benchmark::State& state) {
  const HeaderList list = HeaderBlock(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(list.HeaderValue("subject"));
  state.SetComplexityN(state.range(0));
}

void BM_HeaderValueWithContinuations(benchmark::State& state) {
  HeaderList list;
  list.Add("References: <first@x>");
  for (std::int64_t i = 1; i < state.range(0); ++i) list.Add(" <ref" + std::to_string(i) + "@x>");
  for (auto _ : state) benchmark::DoNotOptimize(list.HeaderValue("References"));
  state.SetComplexityN(state.range(0));
}

void BM_ParseAddresses(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    text += "\"Person " + std::to_string(i) + ", Esq\" <p" + std::to_string(i) + "@example.org>, ";
  }
  EmailAddressList list;
  for (auto _ : state) {
    list.ParseAddresses(text);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetComplexityN(state.range(0));
}

// Encoded words glued together without blanks, up to 1 MiB.
void BM_DecodeGluedEncodedWords(benchmark::State& state) {
  std::string value;
  while (value.size() < static_cast<std::size_t>(state.range(0))) value += "=?iso-8859-1?q?a?=";
  for (auto _ : state) benchmark::DoNotOptimize(qf::message::DecodeHeaderText(value));
  state.SetComplexityN(state.range(0));
}

// A message of n tiny attachments: each gets a temporary file of its own, and
// finding a free name must not grow with the files the message already made.
void BM_ReadManyAttachments(benchmark::State& state) {
  std::string text = "Subject: many\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
  for (int i = 0; i < state.range(0); ++i) {
    text += "--b\r\nContent-Type: application/octet-stream; name=a" + std::to_string(i) +
            ".bin\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n";
  }
  text += "--b--\r\n";
  for (auto _ : state) {
    qf::message::Message record;
    qf::message_file::ReadMessageFromMemory(record, text, false, false);
    benchmark::DoNotOptimize(record.MessageParts.Count());
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_HeaderLookupOverLines)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_HeaderValueWithContinuations)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeGluedEncodedWords)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseAddresses)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);
BENCHMARK(BM_ReadManyAttachments)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
