// A server that sends any bytes: the client greets, logs in (LOGIN or
// AUTHENTICATE), lists, selects, sizes and fetches over a transport in memory. The input's NUL bytes separate
// the greeting from the answers, released one per command as a server would.
// Every step ends with a result or one of the project's errors.
#include <string>
#include <memory>

#include "fuzz_input.h"
#include "imap/imap_client.h"
#include "message/message.h"
#include "platform/convert.h"
#include "platform/file_stream.h"
#include "memory_byte_source.h"
#include "platform/plain_socket_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qf;
  std::string_view text = fuzz::Text(data, size);
  // The first byte picks how the bytes arrive: in pieces of 1 to 64 bytes, or at once.
  const unsigned selector = fuzz::TakeSelector(text);
  const std::size_t piece = selector < 64 ? selector + 1 : std::numeric_limits<std::size_t>::max();
  std::size_t end = text.find('\0');
  auto source = std::make_unique<platform::MemoryByteSource>(std::string(text.substr(0, end)), piece,
                                                             platform::MemoryByteSource::AtEnd::kClose);
  while (end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = text.find('\0', start);
    source->QueueAnswer(std::string(text.substr(start, end == std::string_view::npos ? end : end - start)));
  }
  static platform::PlainSocketHandler handler;  // its receive buffer is large: made once
  handler.Attach(std::move(source));
  imap::ImapClient client;
  client.Limits().MilliSecsToWaitToClearBuffer = 0;
  client.Username = "user";
  client.Password = platform::Secret("secret");
  client.SetIOHandler(&handler);
  // The selector also picks the log-in: LOGIN, or AUTHENTICATE with an OAuth
  // mechanism (PLAIN when the server offers only that).
  if (selector % 3 != 0) {
    client.AuthType = imap::ImapAuthenticationType::iatSASL;
    client.SASLMechanisms = {selector % 3 == 1 ? "XOAUTH2" : "OAUTHBEARER", "PLAIN"};
  }
  try {
    client.Connect(true);
    imap::StringList names;
    client.FetchMailboxNames(names);
    client.OpenMailbox("INBOX");
    client.FetchMailboxSize();
    message::Message header, whole;
    client.FetchMessageSize(1);
    client.FetchMessageHeader(1, header);
    client.FetchMessage(1, whole);
    std::string uid;  // the unread way, with UIDs, as only-new exports ask
    client.LeaveUnread = true;
    client.FetchMessageSize(2, uid);
    client.FetchMessageHeader(2, header);
    client.FetchMessage(2, whole);
    // Batches, as exports ask: many messages in one FETCH, the list pass by
    // number, the export pass by the UIDs the list pass learnt.
    std::vector<imap::MessageRef> listed;
    client.MessageSizeLimit = 1024;  // small, so that short inputs reach the refusal of larger data
    client.FetchMessageList(1, 3, [&](const imap::ListedMessage& m) {
      if (m.UID != 0) listed.push_back({m.Index, m.UID, m.Size});
    });
    if (listed.empty()) listed = {{1, 11, -1}, {2, 12, 40}, {3, 13, -1}};
    client.FetchMessages(listed, imap::RecordDepth::kWhole,
                         [](const imap::MessageRef&, message::Message&, std::string&, const std::string&) {});
    client.Disconnect(true);
  } catch (const platform::Error&) {
  } catch (const platform::ConvertError&) {
  } catch (const platform::FileError&) {
  }
  return 0;
}
