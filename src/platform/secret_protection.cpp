/*
 * Seals a secret with AES-256-GCM and writes it as prefixed base64 text, and opens such text
 * again. Both directions share one key file, which sealing creates when it cannot read a key and
 * opening only reads. The sealed bytes are nonce, ciphertext and tag in that order, and both
 * functions compute their offsets from the same size constants, so a change to either size or
 * order makes saved values unreadable.
 */
#include "platform/secret_protection.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/user_directories.h"

namespace qf::platform {
namespace {

constexpr std::size_t kKeySize = 32;
// The length EVP takes for GCM by default, so no call below sets it.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
using Key = std::array<unsigned char, kKeySize>;

// True only when all 32 bytes arrive; a shorter file counts as no key. O_NOFOLLOW refuses a
// symbolic link in the key's place.
bool ReadKey(const std::string& path, Key& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, key.data(), key.size());
  ::close(fd);
  return n == static_cast<ssize_t>(key.size());
}

// Writes a new random key, unless another process has just done so.
void CreateKey(const std::string& path) {
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw Error("Cannot make a random key.");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // The other process's key is the one to use; ProtectSecret reads the file again after this
    // call.
    if (errno == EEXIST) return;
    throw Error("Cannot create " + path + ": " + std::strerror(errno));
  }
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  ::close(fd);
  // A partial file must not stay: it would fail ReadKey, and O_EXCL would then block every new
  // attempt to create the key.
  if (!written) {
    ::unlink(path.c_str());
    throw Error("Cannot write " + path + ".");
  }
}

std::string Base64(const unsigned char* data, std::size_t size) {
  // Four characters for each three bytes begun: 33 bytes give 44. EVP_EncodeBlock also writes a
  // final NUL, which falls on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;  // padding decodes as zeros
  out.resize(size);
  return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The pointer is null when OpenSSL cannot allocate, which is why the callers test `ctx` first.
CipherContext NewContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

}  // namespace

std::string SecretKeyPath() { return UserConfigDirectory() + "/secret.key"; }

std::string ProtectSecret(std::string_view secret) {
  const std::string path = SecretKeyPath();
  Key key;
  if (!ReadKey(path, key)) {
    MakePrivateDirectories(UserConfigDirectory());
    CreateKey(path);
    // Reading back gives the key that is really on disk, whichever process wrote it. A key file
    // that is too short is not replaced and ends here in the error.
    if (!ReadKey(path, key)) throw Error("Cannot read " + path + ".");
  }
  // GCM ciphertext is as long as its plaintext: a 5-byte secret takes 12 + 5 + 16 = 33 bytes, with
  // the tag at offset 17.
  std::string sealed(kNonceSize + secret.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  CipherContext ctx = NewContext();
  int n = 0;
  // Each call draws a new nonce, since GCM loses its protection when one repeats under the same
  // key; equal secrets therefore give different texts. The tag exists only after the final step,
  // so it is fetched last.
  const bool ok = ctx && RAND_bytes(out, kNonceSize) == 1 &&
                  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &n,
                                    reinterpret_cast<const unsigned char*>(secret.data()),
                                    static_cast<int>(secret.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + n, &n) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                      out + kNonceSize + secret.size()) == 1;
  // Before the check, so that the key is wiped on failure as well.
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) throw Error("Cannot protect the password.");
  return std::string(kProtectedPrefix) + Base64(out, sealed.size());
}

// substr shortens to what is there, so a value shorter than the prefix compares unequal instead of
// throwing.
bool IsProtectedSecret(std::string_view value) { return value.substr(0, kProtectedPrefix.size()) == kProtectedPrefix; }

std::optional<std::string> UnprotectSecret(std::string_view value) {
  if (!IsProtectedSecret(value)) return std::nullopt;
  const std::optional<std::string> sealed = FromBase64(value.substr(kProtectedPrefix.size()));
  Key key;
  // The size test must come before the subtraction below, which would wrap around for fewer than
  // 28 bytes. Exactly 28 is valid and holds an empty secret.
  if (!sealed || sealed->size() < kNonceSize + kTagSize || !ReadKey(SecretKeyPath(), key)) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(sealed->data());
  const std::size_t size = sealed->size() - kNonceSize - kTagSize;
  std::string secret(size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(secret.data());
  CipherContext ctx = NewContext();
  int n = 0;
  // The tag has to be set before the final step, which compares it. Until that succeeds, the
  // decrypted bytes are unverified and must not be returned.
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), in) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), out, &n, in + kNonceSize, static_cast<int>(size)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                      const_cast<unsigned char*>(in + kNonceSize + size)) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), out + n, &n) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) return std::nullopt;
  return secret;
}

}  // namespace qf::platform
