#pragma once

#include <string>

namespace qf::platform {

// Overwrites every byte a string owns (its whole capacity) and empties it, so
// that a password or token does not stay in freed memory.
void WipeSecret(std::string& secret) noexcept;

}  // namespace qf::platform
