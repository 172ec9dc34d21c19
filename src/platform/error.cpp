/*
 * Hands the message to std::runtime_error, whose what() returns it to handlers.
 */
#include "platform/error.h"

namespace qf::platform {

Error::Error(const std::string& message) : std::runtime_error(message) {}
Error::Error() : std::runtime_error(std::string()) {}
Error::~Error() = default;

}  // namespace qf::platform
