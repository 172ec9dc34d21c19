/*
 * Reads and writes the program's settings as an INI file, and picks the default places for that
 * file and for exports. Reading starts from the values the caller passes in: small helpers each
 * fetch one key, check it and leave the value alone when the text does not fit. Writing loads the
 * existing file first, changes the keys it knows and saves, so other entries survive. Several
 * formats are shared by both directions, such as the STARTTLS word, the booleans and the escaped
 * folder names, and have to be changed on both sides together.
 */
#include "exporter/settings_file.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "exporter/editable_date_time.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/iso_date_time.h"
#include "platform/secret_protection.h"
#include "platform/text.h"
#include "platform/user_directories.h"

namespace qf::exporter {
namespace {

// Section names and the STARTTLS word are used by the reader and the writer alike; with another
// spelling, settings in existing files would no longer be found.
constexpr const char* kConnection = "Connection";
constexpr std::string_view kStartTlsValue = "STARTTLS";
constexpr const char* kGeneral = "General";
constexpr const char* kWindow = "Window";

// A whole number: optional sign, then decimal digits or "0x" and hex digits.
std::optional<long long> WholeNumber(const std::string& text) {
  // "0x1F" gives 31. A bare "0x" is too short to count as hexadecimal and fails as a decimal
  // number, and so does "-0x10", because the prefix has to come first.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* start = hex ? text.c_str() + 2 : text.c_str();
  // The digit check after "0x" is needed because strtoll would also accept a sign or blanks there,
  // as in "0x-5".
  if (*start == '\0' || (hex && !std::isxdigit(static_cast<unsigned char>(*start)))) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  const long long value = std::strtoll(start, &end, hex ? 16 : 10);
  // The whole text has to be used up: "12 MB" is no number, and neither is a value too large for
  // long long.
  if (errno != 0 || end == start || *end != '\0') return std::nullopt;
  return value;
}

void ReadText(const platform::IniFile& ini, const char* section, const char* key, std::string& value) {
  // The current value serves as the default, so an absent key changes nothing.
  value = ini.ReadString(section, key, value);
}

void ReadFlag(const platform::IniFile& ini, const char* section, const char* key, bool& value) {
  // An absent key reads as empty text, which is no number, so the flag keeps its value.
  value = ReadBoolean(ini.ReadString(section, key, ""), value);
}

// A size in bytes, 0 or more; anything else leaves the value as it was.
void ReadSize(const platform::IniFile& ini, const char* section, const char* key, std::int64_t& value) {
  const std::optional<long long> number = WholeNumber(ini.ReadString(section, key, ""));
  if (number && *number >= 0) value = *number;
}

// How many connections at once: 1 to 10; anything else leaves the value.
void ReadConnections(const platform::IniFile& ini, int& value) {
  const std::optional<long long> number = WholeNumber(ini.ReadString(kGeneral, "Connections", ""));
  // The range is checked on the wide type, before the cast to int could cut a large number down to
  // one that fits.
  if (number && *number >= 1 && *number <= 10) value = static_cast<int>(*number);
}

// The window's place: four whole numbers, a size of at least 1 by 1; any
// other value leaves the place unknown.
void ReadWindowPlace(const platform::IniFile& ini, SettingsValues& values) {
  // Collected here first, so that one bad entry, even the last, leaves all four window values
  // untouched. Left and Top may be negative; only Width and Height must be at least 1.
  int place[4] = {};
  const char* keys[4] = {"Left", "Top", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    const std::optional<long long> number = WholeNumber(ini.ReadString(kWindow, keys[i], ""));
    if (!number || *number < -100000 || *number > 100000 || (i >= 2 && *number < 1)) return;
    place[i] = static_cast<int>(*number);
  }
  values.WindowLeft = place[0];
  values.WindowTop = place[1];
  values.WindowWidth = place[2];
  values.WindowHeight = place[3];
}

void WriteWindowPlace(platform::IniFile& ini, const SettingsValues& values) {
  // With no known place, the keys are not touched and the file keeps the place it holds.
  if (values.WindowWidth <= 0) return;
  ini.WriteString(kWindow, "Left", std::to_string(values.WindowLeft));
  ini.WriteString(kWindow, "Top", std::to_string(values.WindowTop));
  ini.WriteString(kWindow, "Width", std::to_string(values.WindowWidth));
  ini.WriteString(kWindow, "Height", std::to_string(values.WindowHeight));
}

// "UseSSL" holds a boolean, or the word STARTTLS.
void ReadTlsMode(const platform::IniFile& ini, SettingsValues& values) {
  if (!ini.HasKey(kConnection, "UseSSL")) return;
  const std::string text = ini.ReadString(kConnection, "UseSSL", "");
  values.StartTLS = platform::EqualsNoCase(platform::Trim(text), kStartTlsValue);
  // The two modes exclude each other: "starttls" in any case turns UseSSL off. Text that is
  // neither that word nor a number, such as "yes", turns StartTLS off and leaves UseSSL as it was.
  values.UseSSL = values.StartTLS ? false : ReadBoolean(text, values.UseSSL);
}

PasswordReading ReadPassword(const platform::IniFile& ini, std::string& password) {
  if (!ini.HasKey(kConnection, "Password")) return PasswordReading::Absent;
  const std::string stored = ini.ReadString(kConnection, "Password", "");
  if (!platform::IsProtectedSecret(stored)) {
    password = stored;  // written by hand: taken as it stands, protected at the next save
    return PasswordReading::Read;
  }
  std::optional<std::string> secret = platform::UnprotectSecret(stored);
  // A secret that cannot be unprotected empties the password, and the separate result lets the
  // caller tell this from a password that was read.
  password = secret.value_or("");
  return secret ? PasswordReading::Read : PasswordReading::Unreadable;
}

// The skip date as written now (ISO 8601), or in the locale's form that files
// written before hold. A value that reads as neither is kept in `unreadable`
// and the date stays as it was.
void ReadSkipDate(const platform::IniFile& ini, const LocaleFormats& locale, platform::DateTime& date,
                  std::string& unreadable) {
  const std::string stored = ini.ReadString(kGeneral, "SkipPriorToDate", "");
  const std::string_view text = platform::Trim(stored);
  if (text.empty()) return;
  // The ISO form goes first, as it is the one WriteSettingsFile produces; the locale's form is
  // tried only when that fails.
  std::optional<platform::DateTime> read = platform::ParseIsoDateTime(text);
  if (!read) read = ParseEditableDateTime(locale, text);
  if (read) {
    date = *read;
  } else {
    unreadable = std::string(text);
  }
}

// Folder names in one value: separated by "|", with "%", "|" and control
// characters written as "%" and two hexadecimal digits (names may hold any).
std::string JoinFolderNames(const std::vector<std::string>& names) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += '|';
    for (const char c : name) {
      // Unsigned, because where char is signed the bytes of UTF-8 letters would be negative, pass
      // the test for control characters and be escaped too.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '%' || c == '|' || byte < 0x20) {
        text += '%';
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
      } else {
        text += c;
      }
    }
  }
  return text;
}

// Reverses JoinFolderNames: "a%7Cb|50%25" gives "a|b" and "50%". A "%" without two hexadecimal
// digits after it is kept as it stands, so "50%" typed by hand also works.
std::vector<std::string> SplitFolderNames(const std::string& text) {
  std::vector<std::string> names;
  // Without this, an empty value would give a list with one empty name instead of no names.
  if (text.empty()) return names;
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|') {
      names.push_back(std::move(name));
      // Sets the moved-from string to a known empty state before the next name is built in it.
      name.clear();
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // Both digits were checked above, so stoi has a number to read and does not throw.
      name += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own step moves past the "%".
      i += 2;
    } else {
      name += text[i];
    }
  }
  names.push_back(std::move(name));
  return names;
}

const char* BooleanText(bool value) { return value ? "1" : "0"; }

}  // namespace

std::string DefaultSettingsPath(const std::string& executable_directory) {
  const std::string beside = executable_directory + kSettingsFileName;
  // The file may be writable although its directory is not, so both are asked. The name is
  // appended without a separator, hence the "/" that `executable_directory` must end with.
  if (platform::IsWritableDirectory(executable_directory) || ::access(beside.c_str(), W_OK) == 0) return beside;
  try {
    return platform::UserConfigDirectory() + "/" + kSettingsFileName;
  } catch (const platform::Error&) {
    // When the configuration directory cannot be determined, the caller still gets a path, the one
    // beside the executable.
    return beside;
  }
}

std::string DefaultExportBase(const std::string& executable_directory) {
  return platform::IsWritableDirectory(executable_directory) ? executable_directory : platform::HomeDirectory();
}

bool ReadBoolean(const std::string& text, bool default_value) {
  const std::optional<long long> number = WholeNumber(text);
  // "-1" and "0x10" are true, "0" and "0x0" false; words such as "true" are not numbers and give
  // the default.
  return number ? *number != 0 : default_value;
}

SettingsReading ReadSettingsFile(const std::string& path, const LocaleFormats& locale, SettingsValues& values) {
  platform::IniFile ini;
  ini.Load(path);
  SettingsReading reading;
  ReadText(ini, kConnection, "Host", values.Host);
  ReadText(ini, kConnection, "Port", values.Port);
  ReadText(ini, kConnection, "Login", values.Login);
  reading.Password = ReadPassword(ini, values.Password);
  ReadTlsMode(ini, values);
  ReadText(ini, kConnection, "OAuth2TokenCommand", values.OAuth2TokenCommand);
  ReadText(ini, kConnection, "PasswordCommand", values.PasswordCommand);
  ReadText(ini, kGeneral, "DefaultFolder", values.DefaultFolder);
  ReadText(ini, kGeneral, "MessageFileName", values.MessageFileName);
  ReadSkipDate(ini, locale, values.SkipPriorToDate, reading.UnreadableSkipDate);
  ReadFlag(ini, kGeneral, "SetSkipDateOnExport", values.SetSkipDateOnExport);
  ReadFlag(ini, kGeneral, "MessageFileForm", values.MessageFileForm);
  ReadFlag(ini, kGeneral, "ExactCopy", values.ExactCopy);
  ReadFlag(ini, kGeneral, "LeaveUnread", values.LeaveUnread);
  ReadFlag(ini, kGeneral, "OnlyNew", values.OnlyNew);
  // An empty "Format" counts as absent, so the value keeps naming a format.
  if (const std::string format = ini.ReadString(kGeneral, "Format", ""); !format.empty()) values.Format = format;
  values.ExportDirectory = ini.ReadString(kGeneral, "ExportDirectory", values.ExportDirectory);
  ReadSize(ini, kGeneral, "MaxMessageSize", values.MaxMessageSize);
  ReadConnections(ini, values.Connections);
  ReadWindowPlace(ini, values);
  // An absent key keeps the caller's list, while a key with an empty value clears it: no folder is
  // left unticked.
  if (ini.HasKey(kGeneral, "UncheckedFolders")) {
    values.UncheckedFolders = SplitFolderNames(ini.ReadString(kGeneral, "UncheckedFolders", ""));
  }
  ReadFlag(ini, kGeneral, "ConnectOnRun", reading.ConnectOnRun);
  return reading;
}

void WriteSettingsFile(const std::string& path, const SettingsValues& values, bool save_password) {
  platform::IniFile ini;
  // Loaded first so that entries not written below, such as "PasswordCommand", are carried over
  // into the saved file.
  ini.Load(path);
  std::error_code ignored;  // a directory that cannot be made shows as the file that cannot be written
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  ini.WriteString(kConnection, "Host", values.Host);
  ini.WriteString(kConnection, "Port", values.Port);
  ini.WriteString(kConnection, "Login", values.Login);
  if (save_password) ini.WriteString(kConnection, "Password", platform::ProtectSecret(values.Password));
  // One key holds two flags: "STARTTLS" when only StartTLS is set, otherwise "1" or "0" for
  // UseSSL. Should both be set, UseSSL wins and "1" is written.
  ini.WriteString(kConnection, "UseSSL",
                  values.StartTLS && !values.UseSSL ? std::string(kStartTlsValue) : BooleanText(values.UseSSL));
  if (values.OAuth2TokenCommand.empty()) {
    // Merely not writing the key would leave the old command in the file, as Load has just brought
    // it in.
    ini.DeleteKey(kConnection, "OAuth2TokenCommand");
  } else {
    ini.WriteString(kConnection, "OAuth2TokenCommand", values.OAuth2TokenCommand);
  }
  ini.WriteString(kGeneral, "DefaultFolder", values.DefaultFolder);
  ini.WriteString(kGeneral, "MessageFileName", values.MessageFileName);
  if (values.SkipPriorToDate == 0) {
    ini.DeleteKey(kGeneral, "SkipPriorToDate");  // no filter: no date to keep
  } else {
    ini.WriteString(kGeneral, "SkipPriorToDate", platform::FormatIsoDateTime(values.SkipPriorToDate));
  }
  ini.WriteString(kGeneral, "SetSkipDateOnExport", BooleanText(values.SetSkipDateOnExport));
  ini.WriteString(kGeneral, "MessageFileForm", BooleanText(values.MessageFileForm));
  ini.WriteString(kGeneral, "ExactCopy", BooleanText(values.ExactCopy));
  ini.WriteString(kGeneral, "LeaveUnread", BooleanText(values.LeaveUnread));
  ini.WriteString(kGeneral, "OnlyNew", BooleanText(values.OnlyNew));
  ini.WriteString(kGeneral, "Format", values.Format);
  if (!values.ExportDirectory.empty()) ini.WriteString(kGeneral, "ExportDirectory", values.ExportDirectory);
  ini.WriteString(kGeneral, "MaxMessageSize", std::to_string(values.MaxMessageSize));
  ini.WriteString(kGeneral, "Connections", std::to_string(values.Connections));
  WriteWindowPlace(ini, values);
  // Written even when the list is empty, so that an older list in the file does not come back at
  // the next read.
  ini.WriteString(kGeneral, "UncheckedFolders", JoinFolderNames(values.UncheckedFolders));
  // The value passes through ReadBoolean, so it is kept in meaning but not in spelling: "0x1" is
  // written back as "1", and a word such as "yes" as "0".
  const bool connect_on_run = ReadBoolean(ini.ReadString(kGeneral, "ConnectOnRun", ""), false);
  ini.WriteString(kGeneral, "ConnectOnRun", BooleanText(connect_on_run));
  ini.Save(path);
}

}  // namespace qf::exporter
