#pragma once

#include <stdexcept>
#include <string>

namespace qf::platform {

// The general error class: every error the program raises itself is a kind of
// Error, so a handler can catch them all and show their message.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
  Error();
  ~Error() override;
};

}  // namespace qf::platform
