#include "platform/secret_wipe.h"

#include <openssl/crypto.h>

namespace qf::platform {

void WipeSecret(std::string& secret) noexcept {
  // data() owns capacity() + 1 bytes; the optimiser may not drop this write.
  OPENSSL_cleanse(secret.data(), secret.capacity());
  secret.clear();
}

}  // namespace qf::platform
