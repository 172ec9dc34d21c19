#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exporter/format_text.h"
#include "exporter/size_limit.h"
#include "platform/date_time.h"

namespace qf::exporter {

// The values that the settings file keeps. Reading overwrites only the values
// whose keys are present and readable, so the caller fills the structure with
// the current values (the read defaults) first.
struct SettingsValues {
  std::string Host;
  std::string Port;
  std::string Login;
  std::string Password;
  bool UseSSL = false;  // TLS from the first byte (the window's check box)
  std::string DefaultFolder;
  std::string MessageFileName;
  platform::DateTime SkipPriorToDate = 0;
  bool SetSkipDateOnExport = false;
  bool MessageFileForm = false;  // files in message-file form instead of as the messages
  bool ExactCopy = false;        // files exactly as the server sends the messages
  bool LeaveUnread = false;      // fetch with BODY.PEEK, so exported messages stay unread
  bool OnlyNew = false;          // export only what the export directory has not had yet
  std::string Format = "eml";    // how a folder is saved: "eml", "maildir" or "mbox"
  // The export directory the user chose; empty: the window proposes one for each folder.
  std::string ExportDirectory;
  // Messages larger than this many bytes are left out; 0: no limit.
  std::int64_t MaxMessageSize = ExportSizeLimit;
  // How many folders "Export all folders" exports at once, a connection each (1 to 10).
  int Connections = 3;
  // Where the window was closed: its frame's top-left corner and its size;
  // a width of 0: not known (not written).
  int WindowLeft = 0, WindowTop = 0, WindowWidth = 0, WindowHeight = 0;
  // Folders left unticked for "Export all folders" (new folders start ticked).
  std::vector<std::string> UncheckedFolders;
  bool StartTLS = false;  // "UseSSL=STARTTLS": STARTTLS required on a plain port
  // A command whose first output line is an OAuth 2.0 access token, used
  // instead of the password; empty: the password. Left out of the file when empty.
  std::string OAuth2TokenCommand;
  // A command whose first output line is the password, for the command line
  // (read only: the window keeps what the file holds).
  std::string PasswordCommand;
};

// What reading the password found.
enum class PasswordReading {
  Absent,      // no "Password" key: the value stays
  Read,        // a plain or protected password that could be read
  Unreadable,  // a protected value of another account, or damaged: Password emptied
};

struct SettingsReading {
  bool ConnectOnRun = false;
  PasswordReading Password = PasswordReading::Absent;
  // A "SkipPriorToDate" that reads as no date (the date was left as it was).
  std::string UnreadableSkipDate;
};

// The settings file's name in its directory.
inline constexpr const char* kSettingsFileName = "Quillfern.ini";

// Where the program keeps its settings file: beside the executable when that
// directory is writable (or the file there is), otherwise in the user's
// configuration directory. `executable_directory` ends with "/".
std::string DefaultSettingsPath(const std::string& executable_directory);
// Where exports go by default: the executable's directory when it is
// writable, otherwise the user's home. Ends with "/".
std::string DefaultExportBase(const std::string& executable_directory);

// Reads the file at `path` into `values`. A missing or damaged file gives what
// can be read; reading never fails.
SettingsReading ReadSettingsFile(const std::string& path, const LocaleFormats& locale, SettingsValues& values);

// Writes `values` into the file at `path`, keeping every other line of it. The
// password is written, in protected form, only when `save_password` is set;
// "ConnectOnRun" is written back as the file holds it (0 when absent). Throws
// Error "Unable to write to <path>" when the file cannot be written.
void WriteSettingsFile(const std::string& path, const SettingsValues& values, bool save_password);

// A boolean value: a whole number, hexadecimal after "0x" when longer than two
// characters; not 0 is true. Anything else gives `default_value`.
bool ReadBoolean(const std::string& text, bool default_value);

}  // namespace qf::exporter
