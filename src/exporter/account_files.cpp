/*
 * Maps account names to .ini files in the user's configuration directory and back. The listing
 * applies the same name check as the path lookup, so a listed name is accepted there.
 */
#include "exporter/account_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/error.h"
#include "platform/user_directories.h"

namespace qf::exporter {
namespace {

constexpr std::string_view kExtension = ".ini";

}  // namespace

bool IsAccountName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  // The cast keeps bytes above 0x7F, as in UTF-8 names, from counting as negative and so as
  // controls.
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string AccountSettingsPath(const std::string& name) {
  if (!IsAccountName(name)) {
    throw platform::Error("The name of an account is a file name without \"/\", not \"" + name + "\".");
  }
  return platform::UserConfigDirectory() + "/" + name + std::string(kExtension);
}

std::vector<std::string> AccountNames() {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(platform::UserConfigDirectory(), error)) {
    const std::string file = entry.path().filename().string();
    // A file called just ".ini" has no name left and is skipped.
    if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) continue;
    const std::string name = file.substr(0, file.size() - kExtension.size());
    if (IsAccountName(name) && entry.is_regular_file(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qf::exporter
