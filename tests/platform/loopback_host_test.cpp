/*
 * Checks that IsLoopbackHost accepts localhost whatever its case, 127.x.x.x addresses and ::1 with
 * or without brackets, and refuses names that merely begin like one of these.
 */
#include <gtest/gtest.h>

#include "platform/loopback_host.h"

namespace qf::platform {
namespace {

TEST(LoopbackHostTest, NamesOfThisComputerAsTyped) {
  for (const char* host : {"localhost", "LocalHost.", "127.0.0.1", "127.1.2.3", "::1", "[::1]"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  }
  for (const char* host : {"", "mail.example.org", "localhost.example.org", "128.0.0.1", "10.0.0.1", "::2",
                           "127.0.0.1.example.org", "0:0:0:0:0:0:0:2"}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace qf::platform
