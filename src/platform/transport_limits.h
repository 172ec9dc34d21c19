#pragma once

#include <string>

namespace qf::platform {

// How long the transport waits before it gives up, in milliseconds. The
// silence limit counts from the last byte received; a reply that trickles
// (a byte every few seconds, far below any real link) is given up too: once
// a command was sent, each stall window must bring the least bytes below.
inline constexpr int kConnectTimeoutMs = 30000;   // one address to accept the connection
inline constexpr int kGreetingTimeoutMs = 30000;  // TLS handshake and first byte after connecting
inline constexpr int kSilenceTimeoutMs = 120000;  // no byte at all, once the session runs
inline constexpr int kStallWindowMs = 120000;     // two minutes ...
inline constexpr int kStallMinBytes = 120000;     // ... of less than this (1 kB/s) have stalled

struct TransportLimits {
  int connect_ms = kConnectTimeoutMs;
  int greeting_ms = kGreetingTimeoutMs;
  int silence_ms = kSilenceTimeoutMs;
  int stall_window_ms = kStallWindowMs;
  int stall_min_bytes = kStallMinBytes;
};

// "30 seconds", "1 second" or "250 milliseconds", for error texts.
std::string DescribeDuration(int milliseconds);

}  // namespace qf::platform
