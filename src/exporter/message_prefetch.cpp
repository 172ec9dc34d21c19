#include "exporter/message_prefetch.h"

#include <utility>

#include "exporter/account_connection.h"
#include "platform/stop_request.h"
#include "platform/wait_slices.h"

namespace qf::exporter {
namespace {

// How many batches each session may be ahead of the writer: enough that a
// session never waits for the writer, few enough to bound what is held.
constexpr std::size_t kBatchesAheadPerSession = 2;
// A session that lost its connection tries once more before it gives up.
constexpr int kTriesPerBatch = 2;

}  // namespace

MessagePrefetch::MessagePrefetch(Sessions sessions, std::vector<std::vector<imap::MessageRef>> batches)
    : sessions_(std::move(sessions)), slots_(batches.size()) {
  for (std::size_t k = 0; k < batches.size(); ++k) slots_[k].Content.Refs = std::move(batches[k]);
  alive_ = sessions_.Count;
  for (int i = 0; i < sessions_.Count; ++i) threads_.emplace_back([this] { RunSession(); });
}

MessagePrefetch::~MessagePrefetch() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::optional<MessagePrefetch::Batch> MessagePrefetch::Take(std::size_t k, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, wait, [&] { return slots_[k].Ready; })) return std::nullopt;
  taken_ = std::max(taken_, k + 1);
  Batch batch = std::move(slots_[k].Content);
  lock.unlock();
  changed_.notify_all();  // the sessions may fetch further ahead
  return batch;
}

bool MessagePrefetch::NextBatch(std::size_t& k) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_ || next_claim_ == slots_.size()) return false;
    if (next_claim_ < taken_ + kBatchesAheadPerSession * static_cast<std::size_t>(sessions_.Count)) {
      k = next_claim_++;
      return true;
    }
    changed_.wait(lock);
  }
}

void MessagePrefetch::Deliver(std::size_t k, Batch batch) {
  {
    const std::lock_guard lock(mutex_);
    slots_[k].Content = std::move(batch);
    slots_[k].Ready = true;
  }
  changed_.notify_all();
}

void MessagePrefetch::RunSession() {
  // The writer's end ends this session's waits on the server at once.
  const platform::WaitSlices slices([this] { return stopping_.load(); });
  platform::TlsSocketHandler handler;
  imap::ImapClient client;
  client.LeaveUnread = true;
  client.MessageSizeLimit = sessions_.MessageSizeLimit;
  client.FetchInternalDate = sessions_.FetchInternalDate;
  bool connected = false;
  for (std::size_t k = 0; NextBatch(k);) {
    if (!FetchBatch(client, handler, k, connected)) break;  // this session gave up
  }
  {
    // The last session to end leaves what nobody fetched to the writer.
    const std::lock_guard lock(mutex_);
    if (--alive_ == 0) {
      for (; next_claim_ < slots_.size(); ++next_claim_) {
        Slot& slot = slots_[next_claim_];
        slot.Ready = slot.Content.Failed = true;
      }
    }
  }
  changed_.notify_all();
  DisconnectQuietly(client, connected && !platform::StopRequested());
}

bool MessagePrefetch::FetchBatch(imap::ImapClient& client, platform::TlsSocketHandler& handler, std::size_t k,
                                 bool& connected) {
  const std::vector<imap::MessageRef>& refs = slots_[k].Content.Refs;  // unchanged until delivered
  for (int attempt = 0; attempt < kTriesPerBatch && !platform::StopRequested() && !stopping_; ++attempt) {
    try {
      if (!connected) {
        sessions_.SignIn(client, handler);
        // Another UIDVALIDITY: the UIDs would name other messages.
        if (!client.OpenMailbox(sessions_.Folder, true) || client.CurrentMailbox().UIDValidity != sessions_.UIDValidity) {
          break;
        }
        connected = true;
      }
      Batch batch{.Refs = refs, .Messages = {}, .Failed = false};
      // The writer reads each message whole: here only its header is read
      // (FLAGS and INTERNALDATE come with the answer).
      client.FetchMessages(refs, imap::RecordDepth::kHeaderOnly,
                           [&](const imap::MessageRef& m, message::Message& record, std::string& text,
                               const std::string& error) {
        batch.Messages.push_back({.Ref = m,
                                  .Text = std::move(text),  // the client reads the next one anew
                                  .Error = error,
                                  .Flags = record.Flags,
                                  .InternalDate = record.InternalDate});
      });
      Deliver(k, std::move(batch));
      return true;
    } catch (const std::exception&) {
      connected = false;
      DisconnectQuietly(client, false);
    }
  }
  Deliver(k, Batch{.Refs = refs, .Messages = {}, .Failed = true});
  return false;
}

}  // namespace qf::exporter
