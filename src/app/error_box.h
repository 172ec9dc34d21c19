#pragma once

#include <string>

namespace qf::app {

// Caption of the default error box and the program's title.
inline constexpr const char* kProgramTitle = "Quillfern";

// The text the default error box shows for an error message: a full stop is
// appended unless the message is empty, ends in a question mark, or its last
// character is a full stop or sorts before one ("Stop!" stays as it is).
std::string ErrorBoxText(const std::string& message);

// What the window says, wherever it notices, when the connection has ended
// under it; `failure` is the error that showed it.
std::string ConnectionLostText(const std::string& failure);

}  // namespace qf::app
