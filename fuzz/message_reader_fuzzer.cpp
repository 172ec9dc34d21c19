// Whole messages of any bytes read into a record: with or without the dot
// rule as the length is odd or even, and headers only for every seventh length.
#include "fuzz_input.h"
#include "message/message.h"
#include "message_file/message_reader.h"
#include "platform/error.h"
#include "platform/file_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  const std::string_view text = fuzz::Text(data, size);
  message::Message record;
  try {
    message_file::ReadMessageFromMemory(record, text, size % 2 == 1, size % 7 == 0);
  } catch (const platform::Error&) {
  } catch (const platform::FileError&) {
  }
  return 0;
}
