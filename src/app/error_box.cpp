/*
 * Builds the wording of error messages as plain strings and leaves showing them to the caller.
 */
#include "app/error_box.h"

namespace qf::app {

std::string ErrorBoxText(const std::string& message) {
  const char last = message.empty() ? '.' : message.back();
  // Compared as unsigned, so the bytes of UTF-8 letters sort above the full stop.
  if (static_cast<unsigned char>(last) <= '.' || last == '?') return message;
  return message + ".";
}

std::string ConnectionLostText(const std::string& failure) {
  return "The connection to the server was lost: " + failure;
}

}  // namespace qf::app
