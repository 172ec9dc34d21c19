/*
 * Merges a settings file into options that were already read from the command line. The set of
 * given words decides, option by option, whether the file's value is taken. A missing file, a port
 * out of range or an unreadable skip date raises a UsageError.
 */
#include "cli/settings_options.h"

#include <filesystem>

#include "exporter/settings_file.h"
#include "platform/convert.h"

namespace qf::cli {
namespace {

int PortFromSettings(const std::string& text, const std::string& path) {
  try {
    // Text that is no number and a number out of range end in the same error: "abc" throws here
    // and is caught, "70000" fails the test, and both reach the throw at the end.
    const int port = platform::StrToInt(text);
    if (port >= 1 && port <= 65535) return port;
  } catch (const platform::ConvertError&) {
  }
  throw UsageError("the settings file " + path + " holds the port '" + text + "', not a number from 1 to 65535");
}

}  // namespace

void ApplySettingsFile(ExportOptions& o, const std::set<std::string>& given) {
  const std::string& path = o.settings_file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    // The wording depends on how the file was chosen: by its path, or through the name of an
    // account.
    throw UsageError(o.account.empty() ? "option --settings names " + path + ", which is no readable file"
                                       : "there is no account " + o.account + " (no file " + path + ")");
  }
  exporter::SettingsValues values;  // empty: only what the file holds
  const exporter::SettingsReading reading =
      exporter::ReadSettingsFile(path, exporter::LocaleFormats::System(), values);
  // An unreadable date is refused even when --skip-prior-to is given, because this check comes
  // before the options are looked at.
  if (!reading.UnreadableSkipDate.empty()) {
    throw UsageError("the settings file " + path + " holds the skip date '" + reading.UnreadableSkipDate +
                     "', which is no date; write it as 2026-03-15T08:07:06");
  }
  const auto open = [&](const char* option) { return given.count(option) == 0; };
  if (open("--host")) o.host = values.Host;
  if (open("--user")) o.user = values.Login;
  // An empty port in the file leaves the port as it was.
  if (open("--port") && !values.Port.empty()) o.port = PortFromSettings(values.Port, path);
  if (open("--tls") && open("--starttls")) {
    o.tls = values.UseSSL;
    o.starttls = values.StartTLS;
  }
  if (open("--oauth2-token-command") && open("--oauth2-token-file")) o.oauth2_token_command = values.OAuth2TokenCommand;
  // Either option closes this one, so a --password-file is not joined by the file's command.
  if (open("--password-command") && open("--password-file")) o.password_command = values.PasswordCommand;
  if (open("--pattern") && !values.MessageFileName.empty()) o.pattern = values.MessageFileName;
  if (open("--skip-prior-to")) o.skip_prior_to = values.SkipPriorToDate;
  if (open("--message-file-form")) o.message_file_form = values.MessageFileForm;
  if (open("--exact")) o.exact = values.ExactCopy;
  if (open("--only-new")) o.only_new = values.OnlyNew;
  // A format name that is not recognised falls back to kEml without an error.
  if (open("--format")) o.format = exporter::ArchiveFormatFromName(values.Format).value_or(exporter::ArchiveFormat::kEml);
  if (open("--max-size")) o.max_size = values.MaxMessageSize;
  if (open("--dir") && !values.ExportDirectory.empty()) o.dir = values.ExportDirectory;
  // Set whatever the command line says: ReadPassword turns to it only after the password file, the
  // command and the environment variable.
  if (reading.Password == exporter::PasswordReading::Read && !values.Password.empty()) {
    o.saved_password = platform::Secret(values.Password);
  }
}

}  // namespace qf::cli
