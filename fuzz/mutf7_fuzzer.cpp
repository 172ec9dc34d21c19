// Modified UTF-7 folder names as a server may send them, and back.
#include "fuzz_input.h"
#include "imap/mutf7.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  const std::string_view text = fuzz::Text(data, size);
  try {
    imap::EncodeMailboxName(imap::DecodeMailboxName(text));
  } catch (const platform::Error&) {
  }
  try {
    imap::DecodeMailboxName(imap::EncodeMailboxName(text));
  } catch (const platform::Error&) {
  }
  return 0;
}
