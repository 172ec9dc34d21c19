#pragma once

#include <string>

namespace qf::platform {

// How long the transport waits before it gives up, in milliseconds. A transfer
// that keeps delivering bytes, however slowly, is never cut: the silence limit
// counts from the last byte received.
inline constexpr int kConnectTimeoutMs = 30000;   // one address to accept the connection
inline constexpr int kGreetingTimeoutMs = 30000;  // TLS handshake and first byte after connecting
inline constexpr int kSilenceTimeoutMs = 120000;  // no byte at all, once the session runs

struct TransportLimits {
  int connect_ms = kConnectTimeoutMs;
  int greeting_ms = kGreetingTimeoutMs;
  int silence_ms = kSilenceTimeoutMs;
};

// "30 seconds", "1 second" or "250 milliseconds", for error texts.
std::string DescribeDuration(int milliseconds);

}  // namespace qf::platform
