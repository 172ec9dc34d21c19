#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "test_certificates.h"

namespace qf::test {

// A stand-in OAuth 2.0 introspection endpoint on a free loopback port (the
// script oauth2_introspection.py), started and stopped with the object. The
// token "good-token" is active for alice; any other is not.
class IntrospectionEndpoint {
 public:
  IntrospectionEndpoint();
  ~IntrospectionEndpoint();
  IntrospectionEndpoint(const IntrospectionEndpoint&) = delete;
  IntrospectionEndpoint& operator=(const IntrospectionEndpoint&) = delete;

  std::string Url() const;

 private:
  TempDir dir_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace qf::test
