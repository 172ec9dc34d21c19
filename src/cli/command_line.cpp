/*
 * Turns the argument words into an ExportOptions value and refuses with a UsageError what cannot
 * be followed. ParseCommandLine walks the words once, offering each option first to
 * TakeAccountOption and then to its own list; both step over a value through Value, so a value is
 * not read again as an option. The settings file is applied only after the walk, together with the
 * set of options seen, and the checks come last, since what the line leaves out may come from the
 * file. CommandTlsMode turns the finished options into the way to connect.
 */
#include "cli/command_line.h"

#include <set>

#include "cli/settings_options.h"
#include "exporter/account_files.h"
#include "platform/child_process.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/iso_date_time.h"

namespace qf::cli {
namespace {

// The value that follows option `name`; throws when there is none.
const std::string& Value(const std::vector<std::string>& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw UsageError("option " + args[i] + " needs a value");
  // Leaves `i` on the value, so that the caller's loop increment moves to the next option. The
  // word is taken whatever it looks like, even when it begins with "--".
  return args[++i];
}

// Text that is no number leaves through the empty catch and a number out of range falls past the
// `if`, so both end at the one message below. For --port, with 1 to 65535, "0" and "x" are refused
// alike; for --retries, whose lower bound is 0, "0" is accepted.
int Number(const std::string& option, const std::string& text, int low, int high) {
  try {
    const int value = platform::StrToInt(text);
    if (value >= low && value <= high) return value;
  } catch (const platform::ConvertError&) {
  }
  throw UsageError("option " + option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not '" + text + "'");
}

// A size in bytes: plain digits, 0 or more.
std::int64_t Size(const std::string& option, const std::string& text) {
  try {
    // Text with anything but digits, such as "-1" or "50M", skips the conversion and reaches the
    // throw below, so no negative limit gets in.
    if (platform::IsPlainDigits(text)) return platform::StrToInt64(text);
  } catch (const platform::ConvertError&) {
  }
  throw UsageError("option " + option + " takes a size in bytes (0 for no limit), not '" + text + "'");
}

}  // namespace

// Stops at the first problem, so the user is told one thing at a time. An option given with an
// empty value counts as missing, just like one left out. Run it after the settings file has been
// applied, as ParseCommandLine does, or a host or user that stands only in the file would be
// reported as missing.
void CheckAccountOptions(const ExportOptions& o) {
  if (o.host.empty()) throw UsageError("option --host is missing");
  if (o.user.empty()) throw UsageError("option --user is missing");
  // Each switch counts as 0 or 1: --tls with --plain makes 2 and is refused, while none at all
  // makes 0 and leaves the choice to CommandTlsMode.
  if (int{o.tls} + int{o.starttls} + int{o.plain} > 1) {
    throw UsageError("give one of --tls, --starttls and --plain, not several");
  }
  if (!o.oauth2_token_command.empty() && !o.oauth2_token_file.empty()) {
    throw UsageError("give --oauth2-token-command or --oauth2-token-file, not both");
  }
  if (!o.oauth2_token_command.empty()) {
    try {
      // The words are not kept. The split is tried only so that a command that cannot be split is
      // reported as a usage error now, before a connection is made.
      platform::SplitCommandWords(o.oauth2_token_command);
    } catch (const platform::Error& e) {
      throw UsageError("option --oauth2-token-command: " + std::string(e.what()));
    }
  }
}

namespace {

// Each early return drops the demands below it. Help, version and the list of accounts need no
// account at all; listing folders needs the account but neither a folder nor a directory; an
// export needs everything.
void Check(const ExportOptions& o) {
  if (o.help || o.version || o.list_accounts) return;
  CheckAccountOptions(o);
  if (o.list_folders) return;
  if (o.folders.empty() && !o.all_folders) throw UsageError("give --folder (or --all-folders), or --list-folders");
  if (o.dir.empty()) throw UsageError("option --dir is missing");
}

}  // namespace

platform::DateTime ParseDateArgument(const std::string& text) {
  // Text that is no date comes back as an empty optional, not as an exception, so the refusal is
  // made here and quotes the text.
  if (const auto date = platform::ParseIsoDateTime(text)) return *date;
  throw UsageError("option --skip-prior-to takes a real date such as 2026-12-01 or '2026-12-01 08:30', not '" + text +
                   "'");
}

namespace {

// The settings file of account `name`, as --account names it.
std::string AccountFile(const std::string& name) {
  // Tested before a path is built from the name, so a refused name does not reach
  // AccountSettingsPath and the message can speak of the name itself.
  if (!exporter::IsAccountName(name)) {
    throw UsageError("option --account takes the name of an account (a file name without \"/\"), not \"" + name +
                     "\"");
  }
  try {
    return exporter::AccountSettingsPath(name);
  } catch (const platform::Error& e) {
    // RunExportCommand catches nothing but UsageError around the parsing, so a platform::Error has
    // to be turned into one to end with a message and the usage status.
    throw UsageError(std::string("the accounts cannot be found: ") + e.what());
  }
}

}  // namespace

// On true, `i` stands on the last word used: the option itself for a switch, otherwise its value.
// On false neither `i` nor `o` has changed, so the caller can test the same word against its own
// options. When an option with a value is repeated the later value replaces the earlier one,
// except for --settings and --account, which are refused.
bool TakeAccountOption(const std::vector<std::string>& args, std::size_t& i, ExportOptions& o) {
  // Refers to the element, not to the index: it still names the option after Value has moved `i`,
  // which the calls that pass both `a` and Value(args, i) rely on.
  const std::string& a = args[i];
  if (a == "--host") {
    o.host = Value(args, i);
  } else if (a == "--port") {
    o.port = Number(a, Value(args, i), 1, 65535);
  } else if (a == "--tls") {
    o.tls = true;
  } else if (a == "--starttls") {
    o.starttls = true;
  } else if (a == "--plain") {
    o.plain = true;
  } else if (a == "--oauth2-token-command") {
    o.oauth2_token_command = Value(args, i);
  } else if (a == "--oauth2-token-file") {
    o.oauth2_token_file = Value(args, i);
  } else if (a == "--user") {
    o.user = Value(args, i);
  } else if (a == "--password-file") {
    o.password_file = Value(args, i);
  } else if (a == "--password-command") {
    o.password_command = Value(args, i);
  } else if (a == "--settings" || a == "--account") {
    // Both options fill settings_file, so this one test catches the two together as well as either
    // of them repeated.
    if (!o.settings_file.empty()) throw UsageError("give one of --settings and --account, once");
    if (a == "--account") o.account = Value(args, i);
    // Value moves `i` at each call and so must run once per option: for --account it ran on the
    // line above, for --settings it runs here.
    o.settings_file = a == "--account" ? AccountFile(o.account) : Value(args, i);
  } else if (a == "--password") {
    // Has a branch of its own, so that the user is told where a password can come from instead of
    // reading "unknown option". Arguments can commonly be seen by other users in the list of
    // processes.
    throw UsageError("a password is never taken as an argument: use --password-file or QUILLFERN_PASSWORD");
  } else if (a == "--quiet") {
    o.quiet = true;
  } else if (a == "--verbose") {
    o.verbose = true;
  } else if (a == "--help" || a == "-h") {
    o.help = true;
  } else if (a == "--version") {
    o.version = true;
  } else {
    return false;
  }
  return true;
}

// Throws at the first word that cannot be followed; otherwise the result has passed Check. Repeats
// are handled by option: --folder collects, --dir refuses a second one, and the other options with
// a value here keep the last.
ExportOptions ParseCommandLine(const std::vector<std::string>& args) {
  ExportOptions o;
  std::set<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Recorded before any value is taken, and values are stepped over, so the set holds option
    // names alone. It lets ApplySettingsFile tell an option given on the line from a field that
    // merely has its default.
    given.insert(a);
    if (TakeAccountOption(args, i, o)) {
      continue;
    }
    if (a == "--folder") {
      // Kept in the order given; a folder named twice is in the list twice.
      o.folders.push_back(Value(args, i));
    } else if (a == "--all-folders") {
      o.all_folders = true;
    } else if (a == "--list-folders") {
      o.list_folders = true;
    } else if (a == "--accounts") {
      o.list_accounts = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--watch") {
      o.watch = true;
      o.only_new = true;  // each round exports what is new
    } else if (a == "--watch-interval") {
      // From one second to one day: 24 * 3600 = 86400.
      o.watch_interval = Number(a, Value(args, i), 1, 86400);
    } else if (a == "--dir") {
      // One export root a run: a second would silently win over the first.
      if (!o.dir.empty()) throw UsageError("option --dir is given twice");
      // An empty value leaves `dir` empty, and Check then reports --dir as missing.
      o.dir = Value(args, i);
    } else if (a == "--pattern") {
      o.pattern = Value(args, i);
      // The default pattern stands in ExportOptions already, so an empty one here was asked for;
      // it is refused, not replaced by the default.
      if (o.pattern.empty()) throw UsageError("option --pattern must not be empty");
    } else if (a == "--skip-prior-to") {
      o.skip_prior_to = ParseDateArgument(Value(args, i));
    } else if (a == "--max-size") {
      o.max_size = Size(a, Value(args, i));
    } else if (a == "--retries") {
      o.retries = Number(a, Value(args, i), 0, 100);
    } else if (a == "--connections") {
      o.connections = Number(a, Value(args, i), 1, 10);
      // The value alone cannot show this: 3 typed by the user looks the same as the default 3.
      // ExportFolders splits a single folder over several connections only when this is set.
      o.connections_given = true;
    } else if (a == "--stray-wait-ms") {
      o.stray_wait_ms = Number(a, Value(args, i), 0, 10000);
    } else if (a == "--format") {
      const std::string name = Value(args, i);
      const auto format = exporter::ArchiveFormatFromName(name);
      // An unknown name comes back as an empty optional, so this test must stand before the value
      // is read below.
      if (!format) throw UsageError("option --format takes eml, maildir or mbox, not \"" + name + "\"");
      o.format = *format;
    } else if (a == "--message-file-form") {
      o.message_file_form = true;
    } else if (a == "--exact") {
      o.exact = true;
    } else if (a == "--only-new") {
      o.only_new = true;
    } else if (a == "--mark-read") {
      o.mark_read = true;
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  // Waits until all words are read, so that an option wins over the file whether it stands before
  // or after --settings. Help, version and the list of accounts go without the file, as they use
  // nothing from it.
  if (!o.settings_file.empty() && !o.help && !o.version && !o.list_accounts) ApplySettingsFile(o, given);
  Check(o);
  return o;
}

// The order of the tests decides. --plain comes first, so it holds even on port 993. With no
// switch, port 993 gives TLS from the first byte, while port 143 or an unset port (0) falls to the
// last line, where STARTTLS is required and not merely tried.
imap::UseTLSMode CommandTlsMode(const ExportOptions& o) {
  if (o.plain) return imap::UseTLSMode::utNoTLSSupport;
  // An explicit --starttls switches off the guess from the port number, so --starttls with --port
  // 993 still uses STARTTLS.
  if (o.tls || (!o.starttls && o.port == imap::ImplicitTLSPort)) return imap::UseTLSMode::utUseImplicitTLS;
  return imap::UseTLSMode::utUseRequireTLS;
}

// One literal joined from many lines, written out with fputs, so the percent signs of "%INDEX%"
// are plain text; as a printf format they would be read as conversions. The defaults and ranges in
// it are typed by hand: change 3 connections, 3 retries, 60 seconds or the size limit in
// ExportOptions, or the bounds in ParseCommandLine, and this text has to follow.
std::string UsageText() {
  return "Usage: quillfern-export --host H [--port P] [--tls | --starttls | --plain] --user U\n"
         "                        [--oauth2-token-command C | --oauth2-token-file F]\n"
         "                        [--settings F | --account NAME] [--password-command C]\n"
         "                        (--folder F ... | --all-folders) --dir D\n"
         "                        [--pattern \"%INDEX%.eml\"] [--skip-prior-to DATE] [--only-new]\n"
         "                        [--exact] [--mark-read] [--max-size BYTES] [--retries N]\n"
         "                        [--format eml|maildir|mbox] [--connections N]\n"
         "       quillfern-export --host H [--port P] [--tls | --starttls | --plain] --user U\n"
         "                        --list-folders\n"
         "       quillfern-export --accounts\n"
         "\n"
         "Exports the messages of IMAP folders into a directory: one message file each,\n"
         "a Maildir or an mbox file per folder.\n"
         "\n"
         "  --host H             the IMAP server\n"
         "  --port P             its port (143, or 993 with --tls)\n"
         "                       The connection is always encrypted unless --plain says\n"
         "                       otherwise: TLS from the first byte on port 993 or with\n"
         "                       --tls, else STARTTLS on the plain port (143).\n"
         "  --tls                TLS from the first byte, the server's certificate verified\n"
         "  --starttls           STARTTLS, required (the default on ports other than 993):\n"
         "                       verified the same way; a server that does not offer it\n"
         "                       gets nothing to log in with\n"
         "  --plain              no encryption: the password crosses the network as it is\n"
         "                       (a warning says so unless the host is this computer)\n"
         "  --user U             the login\n"
         "  --password-file F    read the password from the first line of F; otherwise it\n"
         "                       comes from QUILLFERN_PASSWORD, the settings file, or is\n"
         "                       asked for on a terminal\n"
         "  --password-command C the password is the first line that the command C prints\n"
         "                       (run without a shell)\n"
         "  --oauth2-token-command C\n"
         "                       sign in with an OAuth 2.0 access token (OAUTHBEARER or\n"
         "                       XOAUTH2) instead of a password: the first line that the\n"
         "                       command C prints (run without a shell, for every\n"
         "                       connection)\n"
         "  --oauth2-token-file F  the same with the token in the first line of F\n"
         "  --settings F         take host, port, login, TLS, token command, pattern, skip\n"
         "                       date, file form, exact copies, only-new, the size limit\n"
         "                       and a saved password from the window's settings file F\n"
         "                       (options given here win)\n"
         "  --account NAME       the same with the settings file of an account:\n"
         "                       NAME.ini in $XDG_CONFIG_HOME/quillfern (~/.config/quillfern),\n"
         "                       which may hold PasswordCommand= under [Connection]\n"
         "  --accounts           list the accounts found there\n"
         "  --watch              stay connected and export what arrives (with --only-new):\n"
         "                       IDLE on one folder, else every folder's STATUS every\n"
         "                       --watch-interval seconds (60); a lost connection is\n"
         "                       tried again for ever; SIGTERM or Ctrl-C end it\n"
         "  --json               end with one JSON object on the standard output (per\n"
         "                       folder: archive, counts, what was left out and why)\n"
         "                       instead of the summary; the log goes to the error output\n"
         "  --folder F           a folder to export (again for more); each goes into a\n"
         "                       subdirectory of D when there are several\n"
         "  --all-folders        export every folder\n"
         "  --connections N      with several folders, export up to N at once, each over\n"
         "                       a connection of its own (default 3; 1 to 10); given with\n"
         "                       one folder, fetch its messages over N more read-only\n"
         "                       connections at once (for a server that holds each\n"
         "                       connection to a rate)\n"
         "  --list-folders       list the folders with message count and size, and stop\n"
         "  --dir D              the export directory\n"
         "  --pattern P          file names, as in the window (default \"%INDEX%.eml\")\n"
         "  --format F           eml: one message file each (the default); maildir: a\n"
         "                       Maildir D/FOLDER (flags in the names, file times the\n"
         "                       dates the server received the messages); mbox: an mbox\n"
         "                       file D/FOLDER.mbox in mboxrd form, appended to\n"
         "  --skip-prior-to D    export only messages later than D (YYYY-MM-DD [HH:MM[:SS]])\n"
         "  --only-new           leave out the messages exported into D before (kept in\n"
         "                       its file .quillfern-state); a renumbered folder is\n"
         "                       exported again\n"
         "  --retries N          when the connection is lost (reset, closed, silent for\n"
         "                       2 minutes, or under 120 kB in 2 minutes of a reply),\n"
         "                       connect again up to N times (after 1, 5 and 15 s;\n"
         "                       default 3) and go on where the export was; 0 ends the\n"
         "                       run. A message whose transfer breaks the connection\n"
         "                       twice is left out with a warning\n"
         "  --max-size BYTES     leave out messages larger than this (default 52428800,\n"
         "                       50 MiB; 0 for no limit)\n"
         "  --mark-read          mark exported messages read on the server (by default\n"
         "                       they are left as they were)\n"
         "  --exact              write each message exactly as the server sends it (no\n"
         "                       parse, no re-encoding); names and dates as usual\n"
         "  --message-file-form  write files in message-file form (lines beginning with\n"
         "                       \".\" get another, a \".\" line ends the file)\n"
         "  --stray-wait-ms N    wait for stray server lines before each command (default 1)\n"
         "  --quiet, --verbose   less or more output\n"
         "  --help, --version\n"
         "\n"
         "Log lines go to standard output, warnings (WARN:) to standard error. A\n"
         "summary line ends every export: exported, left out and why, failed, time, MB/s.\n"
         "Files are written under a temporary name and named only when complete.\n"
         "\n"
         "Exit status: 0 all exported, 1 some messages skipped with a warning, 2 an\n"
         "error ended the run (a lost connection, a folder that cannot be opened),\n"
         "64 a usage error, 75 another export into the same directory is running\n"
         "(it is waited for 10 s first), 130 or 143 stopped by SIGINT or SIGTERM\n"
         "(after the message in hand; files written so far stay complete).\n";
}

}  // namespace qf::cli
