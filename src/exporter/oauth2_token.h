#pragma once

#include <functional>
#include <string>

#include "platform/secret.h"

namespace qf::exporter {

// Where an OAuth 2.0 access token comes from when the account signs in with
// one instead of a password. The program registers with no provider: a helper
// that the user set up (one that refreshes tokens itself, say) hands it over.
struct OAuth2TokenSource {
  // A command, split into words without a shell; its first output line is
  // the token. It runs again for every connection.
  std::string Command{};
  // A file whose first line is the token, read for every connection.
  std::string File{};
  // Called while the command runs (a window handles its events there).
  std::function<void()> WhileWaiting{};

  bool IsSet() const { return !Command.empty() || !File.empty(); }
};

// The longest a token command may take (it may wait for the user to confirm).
inline constexpr int kTokenCommandLimitMs = 120000;

// A fresh token from `source`. Throws Error saying what failed; the text never
// holds the token or anything the command wrote.
platform::Secret FetchOAuth2Token(const OAuth2TokenSource& source);

}  // namespace qf::exporter
