#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qf::platform {

// Splits a command text into words as a shell would split plain words, without
// running one: blanks separate words, '...' keeps everything inside as it is,
// "..." keeps everything but lets \" and \\ stand for " and \, and a backslash
// outside quotes keeps the next character. Nothing is expanded ($, ~, *, ...).
// Throws Error for an unclosed quote or an empty command.
std::vector<std::string> SplitCommandWords(const std::string& text);

// Runs `words` (the program, looked up in PATH, and its arguments) with the
// standard input and error of this process and returns the first line it
// writes to its standard output, without the line end. Throws Error when the
// program cannot be started, writes no line, exits with a failure, or takes
// longer than `limit_ms`, or when a stop is requested meanwhile; the error
// names the program and never holds what it wrote. While it waits,
// `while_waiting` (when given) is called about every 50 ms: a window handles
// its events there and keeps painting.
std::string RunForFirstLine(const std::vector<std::string>& words, int limit_ms,
                            const std::function<void()>& while_waiting = {});

}  // namespace qf::platform
