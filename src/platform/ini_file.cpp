/*
 * Keeps a settings file as a list of lines and edits single lines in place, which is how comments
 * and order survive a load, a change and a save. One search serves reads, writes and deletions,
 * and also reports where a new key of the section belongs. Changes stay in memory until Save
 * writes them to a second file and renames it over the old one.
 */
#include "platform/ini_file.h"

#include <cstdio>
#include <fstream>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qf::platform {
namespace {

constexpr std::size_t npos = std::string::npos;

// The name of a "[name]" line, or false when the line opens no section.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  if (close == npos) return false;
  // Text after the "]" is ignored: " [ Mail ] old" gives "Mail".
  name = Trim(line.substr(1, close - 1));
  return true;
}

// Splits a "key=value" line; false for comments and lines without "=".
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view trimmed = TrimLeft(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return false;
  // Only the first "=" splits, so "a=b=c" has the value "b=c".
  const std::size_t equals = line.find('=');
  if (equals == npos) return false;
  key = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return !key.empty();
}

// At most `limit` characters of UTF-8 text (bytes of broken sequences count one each).
std::string_view CutToCharacters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    if (count == limit) return text.substr(0, i);
    i += std::max<std::size_t>(1, Utf8CharLength(text, i));
  }
  return text;
}

std::string OneLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

}  // namespace

void IniFile::Load(const std::string& path) {
  lines_.clear();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Save ends each line with CR LF, so a CR kept here would be doubled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
}

void IniFile::Save(const std::string& path) const {
  const std::string temporary = path + ".new";
  std::remove(temporary.c_str());
  bool written = false;
  if (std::FILE* file = std::fopen(temporary.c_str(), "wb")) {
    written = true;
    for (const std::string& line : lines_) {
      written = written && std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                std::fwrite("\r\n", 1, 2, file) == 2;
    }
    // fclose stands first so that the file is closed after a failed write too; its result also
    // covers bytes that were still buffered.
    written = std::fclose(file) == 0 && written;
    written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
  }
  if (!written) {
    std::remove(temporary.c_str());
    throw Error("Unable to write to " + path);
  }
}

std::size_t IniFile::FindKey(std::string_view section, std::string_view key, std::size_t* section_end) const {
  bool inside = false;
  bool seen = false;
  std::size_t end = npos;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionName(lines_[i], name)) {
      if (inside) break;  // only the first section of that name counts
      inside = EqualsNoCase(name, section);
      seen = seen || inside;
      if (inside) end = i + 1;
      continue;
    }
    if (!inside) continue;
    std::string_view k, v;
    // Blank lines do not move `end`, so a new key goes before the gap that ends a section. With
    // "[A]", "x=1", "", "[B]", a search for y in A reports 2, the index of the blank line.
    if (!Trim(lines_[i]).empty()) end = i + 1;
    if (KeyAndValue(lines_[i], k, v) && EqualsNoCase(k, key)) {
      if (section_end != nullptr) *section_end = end;
      return i;
    }
  }
  if (section_end != nullptr) *section_end = seen ? end : npos;
  return npos;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
  return FindKey(section, key, nullptr) != npos;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const std::size_t at = FindKey(section, key, nullptr);
  if (at == npos) return std::string(default_value);
  std::string_view k, value;
  KeyAndValue(lines_[at], k, value);
  return std::string(CutToCharacters(value, kMaxValueLength));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + OneLine(value);
  std::size_t section_end = npos;
  const std::size_t at = FindKey(section, key, &section_end);
  if (at != npos) {
    lines_[at] = std::move(line);
  } else if (section_end != npos) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(section_end), std::move(line));
  } else {
    // A blank line sets the new section apart, unless the file is empty or already ends with one.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(line));
  }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  // Only the first match goes; a repeated key further down the section then becomes the one that
  // is read.
  const std::size_t at = FindKey(section, key, nullptr);
  if (at != npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace qf::platform
