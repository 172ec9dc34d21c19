#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "exporter/message_store.h"
#include "exporter/size_limit.h"
#include "imap/imap_client.h"
#include "platform/date_time.h"
#include "platform/secret.h"

namespace qf::cli {

// What the command line asks of quillfern-export.
struct ExportOptions {
  std::string host;
  int port = 0;  // 0: 143, or 993 with TLS
  bool tls = false;
  bool starttls = false;  // STARTTLS required on a plain port (the default)
  bool plain = false;     // no encryption, asked for
  std::string oauth2_token_command;  // sign in with the token this prints
  std::string oauth2_token_file;     // or with the token this file holds
  std::string user;
  std::string password_file;
  // A command whose first output line is the password (run without a shell).
  std::string password_command;
  std::string settings_file;  // the window's settings file, for what is not given
  std::string account;        // the account whose settings file it is, when named so
  bool list_accounts = false;
  bool json = false;  // the report for machines on the standard output, not the summary
  bool watch = false;       // stay connected and export what arrives
  int watch_interval = 60;  // seconds between STATUS checks when there is no IDLE
  std::optional<platform::Secret> saved_password;  // from the settings file, when readable here
  std::vector<std::string> folders;
  bool all_folders = false;
  bool list_folders = false;
  std::string dir;
  std::string pattern = "%INDEX%.eml";
  platform::DateTime skip_prior_to = 0;
  bool message_file_form = false;
  exporter::ArchiveFormat format = exporter::ArchiveFormat::kEml;
  bool exact = false;
  bool only_new = false;   // leave out what the export directory has had before
  std::int64_t max_size = exporter::ExportSizeLimit;  // messages larger are left out; 0: no limit
  bool mark_read = false;  // fetch so that exported messages are marked read
  int stray_wait_ms = 1;
  int retries = 3;  // reconnects after a lost connection
  int connections = 3;  // folders exported at once, one connection each
  bool connections_given = false;  // one folder is split over them only when asked
  bool quiet = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// A command line that cannot be followed; the text says which option is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments (without the program name). Throws UsageError.
ExportOptions ParseCommandLine(const std::vector<std::string>& args);
// Takes args[i] when it is one of the options every command has (the account
// and how to sign in, --settings, --account, --quiet, --verbose, --help, --version),
// with its value (i then stands on the value); false for another option.
bool TakeAccountOption(const std::vector<std::string>& args, std::size_t& i, ExportOptions& o);
// Throws UsageError when the account options are missing or contradict each other.
void CheckAccountOptions(const ExportOptions& o);
// A local date-time written "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or with seconds
// (a "T" may stand for the blank); a day that does not exist is refused.
// Throws UsageError.
platform::DateTime ParseDateArgument(const std::string& text);
std::string UsageText();
// How the command connects: TLS from the first byte with --tls or on port 993,
// no encryption with --plain, otherwise STARTTLS, required.
imap::UseTLSMode CommandTlsMode(const ExportOptions& options);

}  // namespace qf::cli
