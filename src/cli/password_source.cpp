#include "cli/password_source.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace qf::cli {
namespace {

// Reads a line from the terminal with echo off, restoring the terminal after.
std::string PromptWithoutEcho(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  termios saved{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::fputs("\n", stderr);
  return line;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

}  // namespace

std::string ReadPassword(const ExportOptions& options) {
  if (!options.password_file.empty()) {
    std::ifstream file(options.password_file);
    std::string line;
    if (!file || !std::getline(file, line)) {
      throw UsageError("the password file " + options.password_file + " cannot be read");
    }
    return WithoutLineEnd(line);
  }
  if (const char* value = std::getenv("QUILLFERN_PASSWORD"); value != nullptr) return value;
  if (options.saved_password) return *options.saved_password;
  if (::isatty(STDIN_FILENO)) return WithoutLineEnd(PromptWithoutEcho("Password for " + options.user + ": "));
  throw UsageError("no password: give --password-file, set QUILLFERN_PASSWORD, or run on a terminal");
}

}  // namespace qf::cli
