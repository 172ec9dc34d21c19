#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

// Protects a secret (a saved password) for the current user: AES-256-GCM under
// a random key kept in the user's configuration directory
// ($XDG_CONFIG_HOME/quillfern/secret.key, else ~/.config/quillfern/), created
// on first use with mode 0600 in a directory of mode 0700. A protected value
// is text: kProtectedPrefix followed by base64 of nonce, ciphertext and tag.
// Another account, or the same account after losing its key, cannot read it.
inline constexpr std::string_view kProtectedPrefix = "qfprotected1:";

// The protected form of `secret`. Throws Error when the key cannot be created
// or read.
std::string ProtectSecret(std::string_view secret);
// True when `value` is in protected form (whether or not it can be read here).
bool IsProtectedSecret(std::string_view value);
// The secret inside a protected value; nothing when it was protected under
// another key, is damaged, or the key cannot be read.
std::optional<std::string> UnprotectSecret(std::string_view value);

// The file that holds the key.
std::string SecretKeyPath();

}  // namespace qf::platform
