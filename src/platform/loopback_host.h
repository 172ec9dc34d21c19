#pragma once

#include <string_view>

namespace qf::platform {

// True when `host`, as typed, names this computer: "localhost" (any case, a
// trailing dot allowed), an IPv4 address in 127.0.0.0/8 or "::1". Nothing is
// looked up: what a name resolves to is not known before connecting.
bool IsLoopbackHost(std::string_view host);

}  // namespace qf::platform
