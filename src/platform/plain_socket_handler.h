#pragma once

#include "platform/socket_handler.h"

namespace qf::platform {

// The plain TCP transport.
class PlainSocketHandler final : public SocketHandler {};

}  // namespace qf::platform
