#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf::platform {

// A settings file of sections and keys:
//
//   [Section]
//   Key=Value
//
// Section and key names match without regard to ASCII case. Reading takes the
// first occurrence of a key in the first section of that name and gives at most
// kMaxValueLength characters. Writing changes only the key written (or appends
// it to its section, or appends the section): every other line, comment and the
// order stay as they were.
class IniFile {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;

  // Reads the file; a file that does not exist or cannot be read is empty.
  // Bytes of any value are accepted: damaged lines are kept and skipped.
  void Load(const std::string& path);
  // Writes every line to `path`, replacing the file as a whole so that a failed
  // write never leaves half a file. Throws Error "Unable to write to <path>".
  void Save(const std::string& path) const;

  bool HasKey(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view default_value) const;
  // Line ends inside `value` become blanks: a value cannot add lines.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key's line, when there is one.
  void DeleteKey(std::string_view section, std::string_view key);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // Index of the key's line, or npos; `section_end` receives the index after
  // the section's last line, or npos when there is no such section.
  std::size_t FindKey(std::string_view section, std::string_view key, std::size_t* section_end) const;

  std::vector<std::string> lines_;
};

}  // namespace qf::platform
