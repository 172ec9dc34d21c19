// A header block of any bytes, interpreted into a message record.
#include "fuzz_input.h"
#include "message/message.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  message::Message record;
  const std::string_view text = fuzz::Text(data, size);
  std::size_t start = 0;
  // Only lines ended by a line feed are added: from "A: 1\r\nB: 2" the record gets "A: 1", and the
  // rest is dropped.
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    record.Headers.Add(std::string(line));
  }
  // Nothing is caught here, so any exception from interpreting the headers stops the run.
  record.InterpretHeaders();
  return 0;
}
