// A message read, written as a message file and read again: whatever the
// reader accepted, the writer must write a file that reads back without error.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "message/message.h"
#include "message_file/message_reader.h"
#include "message_file/message_writer.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  const std::string_view text = fuzz::Text(data, size);
  message::Message record;
  try {
    message_file::ReadMessageFromMemory(record, text, false, false);
  } catch (const platform::Error&) {
    return 0;
  } catch (const platform::FileError&) {
    return 0;
  }
  // Both file forms must read back: message-file form with the dot rule, a
  // message as such without it.
  for (const auto form : {message_file::FileForm::kMessageFile, message_file::FileForm::kMessage}) {
    platform::MemoryStream file;
    try {
      message_file::WriteToStream(record, file, false, form);
    } catch (const platform::Error& e) {
      return 0;  // a record the writer refuses, with its reason
    }
    message::Message again;
    try {
      message_file::ReadMessageFromMemory(again, file.Data(), form == message_file::FileForm::kMessageFile, false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the written message does not read back: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
