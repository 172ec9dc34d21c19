#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "imap/fetch_response.h"

namespace qf::imap {

// One FETCH command: which messages, which items, and how it is sent.
struct FetchRequest {
  std::string Set;                 // a message number or set: "7", "1:500", "1:*"
  std::vector<std::string> Items;  // as sent: "UID", "FLAGS", "RFC822.SIZE", "BODY.PEEK[HEADER]"
  bool ByUID = false;              // UID FETCH: Set holds UIDs
  // How the command goes out: at once (the header and whole-message
  // fetches), or as any other command, started after the stray input
  // (StartCommand: waiting the quiet period, a failed write left for the
  // reply to explain).
  enum class Start { kAtOnce, kAsOtherCommands };
  Start Sending = Start::kAtOnce;

  // The command after the tag: "FETCH 7 (RFC822)", "UID FETCH 1:500 (UID FLAGS)".
  std::string Command() const;
};

// Where the bytes of one data item go as they arrive.
class FetchSink {
 public:
  virtual ~FetchSink();
  // The item's size in bytes, before any of them.
  virtual void Begin(std::uint64_t size);
  virtual void Append(std::string_view bytes) = 0;
  // After the last byte, and also when the transfer fails.
  virtual void End();
};

// Appends the bytes to a string, emptied first. An announced size is
// reserved up front only up to ReserveLimit: beyond it the string grows as
// bytes arrive, so an announcement alone never takes memory.
class MemorySink : public FetchSink {
 public:
  explicit MemorySink(std::string& out) : out_(out) {}
  void Begin(std::uint64_t size) override;
  void Append(std::string_view bytes) override { out_.append(bytes); }

  static constexpr std::uint64_t kDefaultReserveLimit = std::uint64_t{1} << 20;
  std::uint64_t ReserveLimit = kDefaultReserveLimit;

 private:
  std::string& out_;
};

// Counts the bytes and drops them.
class CountingSink : public FetchSink {
 public:
  void Append(std::string_view bytes) override { count_ += bytes.size(); }
  std::uint64_t Count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// The caller's side of a FETCH exchange.
class FetchHandler {
 public:
  virtual ~FetchHandler();
  // Where the bytes of data item `item` of the message that `response` has
  // described so far go; nullptr drops them.
  virtual FetchSink* SinkFor(const FetchResponse& response, std::string_view item) = 0;
  // One FETCH response has been read to its end (servers may send several for
  // one message, and some for messages that were not asked for).
  virtual void OnResponse(const FetchResponse& response) = 0;
};

}  // namespace qf::imap
