/*
 * Maps account names to settings files in the user's configuration directory, and back. Both
 * directions use the same name test, so a listed name is one that AccountSettingsPath accepts. A
 * directory that cannot be determined becomes a UsageError.
 */
#include "cli/accounts.h"

#include <algorithm>
#include <filesystem>

#include "cli/command_line.h"
#include "platform/error.h"
#include "platform/user_directories.h"

namespace qf::cli {
namespace {

constexpr std::string_view kExtension = ".ini";

bool IsAccountName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  // The cast keeps bytes above 0x7F, as in UTF-8 names, from counting as negative and so as
  // controls where char is signed.
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

std::string AccountSettingsPath(const std::string& name) {
  if (!IsAccountName(name)) {
    throw UsageError("option --account takes the name of an account (a file name without \"/\"), not \"" + name +
                     "\"");
  }
  try {
    return platform::UserConfigDirectory() + "/" + name + std::string(kExtension);
  } catch (const platform::Error& e) {
    throw UsageError(std::string("the accounts cannot be found: ") + e.what());
  }
}

std::vector<std::string> AccountNames() {
  std::vector<std::string> names;
  std::error_code error;
  std::string directory;
  try {
    directory = platform::UserConfigDirectory();
  } catch (const platform::Error& e) {
    throw UsageError(std::string("the accounts cannot be found: ") + e.what());
  }
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string file = entry.path().filename().string();
    // "work.ini" gives "work"; a bare ".ini" has no name left.
    if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) continue;
    const std::string name = file.substr(0, file.size() - kExtension.size());
    if (IsAccountName(name) && entry.is_regular_file(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qf::cli
