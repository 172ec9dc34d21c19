/*
 * Provides scratch directories, test certificates minted by a shell script, and a scoped override
 * of the trusted CA file. The certificates live in a static directory, so they last until the
 * process exits.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qf::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillfern-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` must be writable and holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

const TestCertificates& TestCertificates::Get() {
  static TempDir dir;
  // Initialised once, even with concurrent callers. If the script fails, the exception leaves it
  // uninitialised and the next call tries again.
  static const TestCertificates certificates = [] {
    const std::string command =
        "bash '" QF_TEST_SUPPORT_DIR "/make-test-certs.sh' '" + dir.Path() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minting test certificates failed");
    TestCertificates c;
    c.dir = dir.Path();
    c.ca_cert = c.dir + "/ca.crt";
    c.other_ca_cert = c.dir + "/other-ca.crt";
    c.server_cert = c.dir + "/server.crt";
    c.server_key = c.dir + "/server.key";
    return c;
  }();
  return certificates;
}

TrustedCa::TrustedCa(const std::string& ca_file) {
  const char* previous = std::getenv("SSL_CERT_FILE");
  had_previous_ = previous != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv. The flag tells an empty
  // value from an unset one.
  if (had_previous_) previous_ = previous;
  ::setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
}

TrustedCa::~TrustedCa() {
  if (had_previous_) {
    ::setenv("SSL_CERT_FILE", previous_.c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
}

}  // namespace qf::test
