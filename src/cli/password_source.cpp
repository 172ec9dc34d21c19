/*
 * Finds the password by trying the sources in a fixed order and taking the first one that is set.
 * A chosen source that fails ends the search with a UsageError instead of passing on to the next.
 * The text is wrapped in platform::Secret as soon as it has been read.
 */
#include "cli/password_source.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/child_process.h"
#include "platform/error.h"
#include "platform/secret.h"

namespace qf::cli {
namespace {

// How long a password command may take (it may ask the user to unlock a keyring).
constexpr int kPasswordCommandLimitMs = 120000;

// Reads a line from the terminal with echo off, restoring the terminal after.
platform::Secret PromptWithoutEcho(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  termios saved{};
  // This fails when the input is no terminal; the line is then read all the same, with no settings
  // to change or restore.
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string read;
  std::getline(std::cin, read);
  platform::Secret line(std::move(read));
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The user's Enter was not echoed either, so the line is ended here.
  std::fputs("\n", stderr);
  return line;
}

platform::Secret WithoutLineEnd(platform::Secret line) {
  std::string_view text = line.View();
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  // The view points into the secret, so a shortened text is copied out; with nothing to strip, the
  // secret itself is moved on.
  return text.size() == line.size() ? std::move(line) : platform::Secret(std::string(text));
}

// The first line that the password command prints, run without a shell.
platform::Secret RunPasswordCommand(const std::string& command) {
  try {
    return platform::Secret(platform::RunForFirstLine(platform::SplitCommandWords(command), kPasswordCommandLimitMs));
  } catch (const platform::Error& e) {
    throw UsageError(std::string("the password command gave no password: ") + e.what());
  }
}

}  // namespace

platform::Secret ReadPassword(const ExportOptions& options) {
  if (!options.password_file.empty()) {
    std::ifstream file(options.password_file);
    std::string read;
    if (!file || !std::getline(file, read)) {
      throw UsageError("the password file " + options.password_file + " cannot be read");
    }
    // For a file line "secret\r\n", getline drops the "\n" and this call the "\r".
    return WithoutLineEnd(platform::Secret(std::move(read)));
  }
  if (!options.password_command.empty()) return RunPasswordCommand(options.password_command);
  // A variable that is set but empty still counts, and gives an empty password.
  if (const char* value = std::getenv("QUILLFERN_PASSWORD"); value != nullptr) return platform::Secret(value);
  if (options.saved_password) return *options.saved_password;
  if (::isatty(STDIN_FILENO)) return WithoutLineEnd(PromptWithoutEcho("Password for " + options.user + ": "));
  throw UsageError("no password: give --password-file, set QUILLFERN_PASSWORD, or run on a terminal");
}

}  // namespace qf::cli
