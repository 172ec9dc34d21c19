#pragma once

#include <string>

namespace qf::test {

// Certificates minted once per test process into a temporary directory that is
// removed at exit.
struct TestCertificates {
  std::string dir;
  std::string ca_cert;        // authority that signed the server certificate
  std::string other_ca_cert;  // an authority that signed nothing in use
  std::string server_cert;    // for "localhost" only
  std::string server_key;

  static const TestCertificates& Get();
};

// Makes the TLS client trust `ca_file` (through SSL_CERT_FILE) while in scope.
class TrustedCa {
 public:
  explicit TrustedCa(const std::string& ca_file);
  ~TrustedCa();
  TrustedCa(const TrustedCa&) = delete;
  TrustedCa& operator=(const TrustedCa&) = delete;

 private:
  std::string previous_;
  bool had_previous_;
};

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qf::test
