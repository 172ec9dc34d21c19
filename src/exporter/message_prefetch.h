#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imap/imap_client.h"
#include "platform/tls_socket_handler.h"

namespace qf::exporter {

// Fetches the batches of one export pass ahead of the writer over sessions
// of its own (read-only: EXAMINE), each a batch at a time and no more than
// a few batches ahead of the writer, so that a server that holds each
// session to a rate, or a distant one, sends over several at once. The
// writer takes the batches in their order and writes them as if its own
// connection had fetched them; a batch whose session failed for good comes
// back marked so, for the writer's own connection to fetch.
class MessagePrefetch {
 public:
  // How the sessions are made: a fresh client set up and signed in over the
  // handler (on a prefetching thread), and what they fetch as.
  struct Sessions {
    std::function<void(imap::ImapClient&, platform::TlsSocketHandler&)> SignIn;
    int Count = 3;
    std::string Folder;
    std::uint32_t UIDValidity = 0;  // a session that finds another one fetches nothing
    std::uint64_t MessageSizeLimit = 0;
    bool FetchInternalDate = false;
  };
  // One message as the server sent it, or why it could not be read.
  struct Fetched {
    imap::MessageRef Ref;
    std::string Text;
    std::string Error;
    message::MessageFlags Flags = 0;
    std::int64_t InternalDate = 0;
  };
  struct Batch {
    std::vector<imap::MessageRef> Refs;
    std::vector<Fetched> Messages;
    bool Failed = false;  // no session could fetch it: the writer fetches it itself
  };

  MessagePrefetch(Sessions sessions, std::vector<std::vector<imap::MessageRef>> batches);
  // Stops the sessions (between batches) and waits for them.
  ~MessagePrefetch();
  MessagePrefetch(const MessagePrefetch&) = delete;
  MessagePrefetch& operator=(const MessagePrefetch&) = delete;

  std::size_t BatchCount() const { return slots_.size(); }
  // Batch `k` once it is there (waiting up to `wait`); nothing yet otherwise.
  // Taking batch k lets the sessions fetch further ahead.
  std::optional<Batch> Take(std::size_t k, std::chrono::milliseconds wait);

 private:
  struct Slot {
    Batch Content;
    bool Ready = false;
  };
  void RunSession();
  bool NextBatch(std::size_t& k);
  void Deliver(std::size_t k, Batch batch);
  bool FetchBatch(imap::ImapClient& client, platform::TlsSocketHandler& handler, std::size_t k, bool& connected);

  Sessions sessions_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t taken_ = 0;       // batches the writer has taken
  std::size_t next_claim_ = 0;  // batches are claimed in their order
  int alive_ = 0;          // sessions still fetching
  bool stop_ = false;
  std::atomic<bool> stopping_{false};  // stop_, read by waits without the lock
  std::vector<std::thread> threads_;
};

}  // namespace qf::exporter
