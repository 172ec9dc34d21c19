// Reply parsers over any line a server may send; SetFormattedReply over any
// set of reply lines. Only the project's own errors may come out.
#include "fuzz_input.h"
#include "imap/reply.h"
#include "imap/reply_parsers.h"
#include "platform/convert.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  const std::string_view text = fuzz::Text(data, size);
  imap::ParseParameters(text);
  imap::ParseFlags(text);
  for (const char* name : {"RFC822", "RFC822.HEADER", "RFC822.SIZE"}) {
    imap::ImapLineStruct record;
    try {
      if (imap::ParseFetchLine(text, "FETCH", {name}, record)) imap::ParseFetchTrailer(text, record);
    } catch (const platform::ConvertError&) {
    }
  }
  imap::StringList lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.emplace_back(text.substr(start, end - start));
  }
  lines.emplace_back(text.substr(start));
  imap::ImapReply reply;
  try {
    reply.SetFormattedReply(lines);
  } catch (const platform::Error&) {
  }
  return 0;
}
