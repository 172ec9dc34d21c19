#include "app/error_box.h"

namespace qf::app {

std::string ErrorBoxText(const std::string& message) {
  const char last = message.empty() ? '.' : message.back();
  if (static_cast<unsigned char>(last) <= '.' || last == '?') return message;
  return message + ".";
}

}  // namespace qf::app
