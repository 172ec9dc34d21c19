/*
 * Reads one line from a helper command or a file, trims it and refuses an empty result. Failures
 * of either source leave with the same opening words, followed by the cause.
 */
#include "exporter/oauth2_token.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/child_process.h"
#include "platform/error.h"
#include "platform/text.h"

namespace qf::exporter {
namespace {

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw platform::Error("the token file " + path + " cannot be read: " + std::strerror(errno));
  std::string line;
  // An empty file leaves the line empty, which FetchOAuth2Token turns into an error.
  std::getline(in, line);
  return line;
}

std::string Fetch(const OAuth2TokenSource& source) {
  // The command wins when both sources are set; the file is then not read, even if the command
  // fails.
  if (!source.Command.empty()) {
    return platform::RunForFirstLine(platform::SplitCommandWords(source.Command), kTokenCommandLimitMs,
                                     source.WhileWaiting);
  }
  return ReadFirstLine(source.File);
}

}  // namespace

platform::Secret FetchOAuth2Token(const OAuth2TokenSource& source) {
  platform::Secret line;
  try {
    line = platform::Secret(Fetch(source));
  } catch (const platform::Error& e) {
    throw platform::Error(std::string("Could not get an OAuth 2.0 access token: ") + e.what());
  }
  platform::Secret token(platform::Trim(line.View()));
  if (token.empty()) {
    // Thrown outside the try block above, so the opening words are not put in front twice.
    throw platform::Error("Could not get an OAuth 2.0 access token: " +
                          (source.Command.empty() ? "the token file " + source.File + " holds no token."
                                                  : std::string("the token command wrote an empty line.")));
  }
  return token;
}

}  // namespace qf::exporter
