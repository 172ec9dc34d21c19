#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_source.h"

namespace qf::platform {

// A non-blocking TCP connection. Owns its descriptor and closes it when destroyed.
class SocketByteSource final : public ByteSource {
 public:
  // Resolves `host` and connects to the first address that accepts within
  // `connect_ms`. Throws SocketError naming the host and the reason.
  static std::unique_ptr<SocketByteSource> Connect(const std::string& host, std::uint16_t port,
                                                   int connect_ms);
  ~SocketByteSource() override;
  SocketByteSource(const SocketByteSource&) = delete;
  SocketByteSource& operator=(const SocketByteSource&) = delete;

  IoResult ReceiveSome(char* buffer, std::size_t capacity) override;
  IoResult SendSome(const char* data, std::size_t count) override;
  bool WaitFor(IoStatus want, const Deadline& deadline) override;

  int Fd() const { return fd_; }
  // True when received bytes wait in the system's buffer (nothing is taken).
  bool HasWaitingInput() const;

 private:
  explicit SocketByteSource(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace qf::platform
