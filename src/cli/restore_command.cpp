/*
 * Reads the command line, turns the sources into jobs of one folder and its messages each, and
 * restores them one after another over a single connection. The jobs are found before connecting,
 * so a source that is no export root is reported without contacting the server. Things left out on
 * the way are collected as warnings, which also change the exit status. A requested stop is
 * checked between the folders and again at the end, where it decides the status.
 */
#include "cli/restore_command.h"

#include <unistd.h>

#include <cstdio>
#include <set>

#include "cli/command_session.h"
#include "exporter/account_connection.h"
#include "exporter/archive_manifest.h"
#include "cli/export_command.h"
#include "cli/password_source.h"
#include "cli/settings_options.h"
#include "cli/terminal_observer.h"
#include "platform/confined_path.h"
#include "platform/stop_request.h"
#include "platform/visible_text.h"
#include "restore/restore_run.h"

namespace qf::cli {

RestoreOptions ParseRestoreCommandLine(const std::vector<std::string>& args) {
  RestoreOptions o;
  std::set<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // ApplySettingsFile looks the option names up in this set, to keep the settings file from
    // overriding them.
    given.insert(a);
    if (TakeAccountOption(args, i, o.account)) continue;
    if (a == "--folder") {
      if (i + 1 >= args.size()) throw UsageError("option --folder needs a value");
      // Moving the index on here keeps the folder's name from being read as a source in the next
      // round.
      o.folder = args[++i];
    } else if (a == "--dry-run") {
      o.dry_run = true;
    } else if (a == "--") {
      // What follows "--" is a source even when it begins with a dash, such as a directory named
      // "-old".
      o.sources.insert(o.sources.end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    } else if (a.starts_with("-")) {
      throw UsageError("unknown option '" + a + "'");
    } else {
      o.sources.push_back(a);
    }
  }
  // Returning before the checks lets --help and --version work without an account or a source.
  if (o.account.help || o.account.version) return o;
  // The file has to be applied before the check, so that a host or user that only the file gives
  // is there to be checked.
  if (!o.account.settings_file.empty()) ApplySettingsFile(o.account, given);
  CheckAccountOptions(o.account);
  // A single source without --folder is allowed, since it may be an export root; with two or more
  // there is no telling which folder is meant.
  if (o.folder.empty() && o.sources.size() > 1) throw UsageError("option --folder is missing");
  if (o.sources.empty()) throw UsageError("give what to restore from: a directory of message files, a Maildir or an mbox file");
  return o;
}

namespace {

// One folder to restore and the messages that go into it.
struct RestoreJob {
  std::string folder;
  std::vector<restore::SourceMessage> messages;
};

// With --folder, every source into that folder. Without it, the one source
// is an export root: each archive its list names goes back into its own
// folder.
std::vector<RestoreJob> FindRestoreJobs(const RestoreOptions& o, std::vector<std::string>& left_out) {
  if (!o.folder.empty()) return {{o.folder, restore::FindSourceMessages(o.sources, left_out)}};
  const exporter::ArchiveManifest manifest(o.sources.front());
  if (manifest.Entries().empty()) {
    throw UsageError("option --folder is missing, and " + o.sources.front() +
                     " is no export root (it has no list of archives, " + exporter::ArchiveManifest::kFileName + ")");
  }
  std::vector<RestoreJob> jobs;
  for (const exporter::ArchiveManifest::Entry& entry : manifest.Entries()) {
    // The comparison is by address: of several entries with the same path, only the one that
    // AtPath returns passes, so a place does not become two jobs.
    if (manifest.AtPath(entry.Path) != &entry) continue;  // a later line about that place holds
    // The path "." stands for the root itself. With the root "/exports", the entry "INBOX" gives
    // "/exports/INBOX" and "." gives "/exports".
    const std::string path = entry.Path == "." ? o.sources.front() : o.sources.front() + "/" + entry.Path;
    // Checked before the archive is read, so that a link below the root cannot lead the restore to
    // files elsewhere. The other archives still go ahead, but the entry in left_out makes the exit
    // status 1.
    if (const std::string link = platform::FirstLinkBelow(o.sources.front(), entry.Path); !link.empty()) {
      left_out.push_back(link + " is a symbolic link, which is not followed; folder " + entry.Folder +
                         " was left out.");
      continue;
    }
    jobs.push_back({entry.Folder, restore::FindArchiveMessages(path, left_out)});
  }
  return jobs;
}

}  // namespace

std::string RestoreUsageText() {
  return "Usage: quillfern-restore --host H [--port P] [--tls | --starttls | --plain] --user U\n"
         "                         [--oauth2-token-command C | --oauth2-token-file F] [--settings F]\n"
         "                         --folder F [--dry-run] SOURCE...\n"
         "       quillfern-restore ... [--dry-run] ROOT\n"
         "\n"
         "Puts exported messages back into an IMAP folder, with their flags and dates.\n"
         "\n"
         "  SOURCE               a directory of message files (each file's time is the\n"
         "                       message's date), a Maildir or a tree of them (flags from\n"
         "                       the names, dates from the file times), or an mbox file\n"
         "                       (dates from the \"From \" lines, flags from Status and\n"
         "                       X-Status)\n"
         "  --folder F           the folder to restore into; made when it is missing\n"
         "  --dry-run            say what would be added, add nothing\n"
         "\n"
         "Sign-in options as for quillfern-export (see quillfern-export --help); the\n"
         "connection is encrypted unless --plain says otherwise.\n"
         "\n"
         "Messages the folder holds already (the same Message-ID with the same Date and\n"
         "From, or the same bytes where there is no Message-ID) are left out: restoring\n"
         "twice adds nothing, nor does restoring any export of a folder into it.\n"
         "Several messages go in one APPEND where the server allows it.\n"
         "\n"
         "Below a source no symbolic link is followed and only regular files are read;\n"
         "a link, a FIFO or device, and a file that is no message are left out, each\n"
         "with a warning.\n"
         "\n"
         "Exit status: 0 every message restored or there already, 1 some could not be\n"
         "restored or were left out (a warning names each), 2 an error ended the run, 64 a usage error,\n"
         "130 or 143 stopped by SIGINT or SIGTERM.\n";
}

// Errors in the arguments or in getting the password end the run with status 64 before any
// connection is made. From then on, output goes through the observer or stdout, and an exception
// is turned into a status by the handlers at the end.
int RunRestoreCommand(const std::vector<std::string>& args) {
  RestoreOptions options;
  platform::Secret password;
  try {
    options = ParseRestoreCommandLine(args);
    if (options.account.help) {
      std::fputs(RestoreUsageText().c_str(), stdout);
      return kExitAllExported;
    }
    if (options.account.version) {
      std::printf("quillfern-restore %s\n", QF_VERSION);
      return kExitAllExported;
    }
    // With either OAuth2 source set, no password is looked for, so there is no prompt and the
    // secret stays as it was constructed.
    if (options.account.oauth2_token_command.empty() && options.account.oauth2_token_file.empty()) {
      password = ReadPassword(options.account);
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillfern-restore: %s\nTry 'quillfern-restore --help'.\n", e.what());
    return kExitUsage;
  }
  // Installed only after the password has been read, so the prompt above does not run under these
  // handlers.
  platform::InstallStopSignalHandlers();
  // Declared before the client, and so destroyed after it.
  platform::TlsSocketHandler handler;
  imap::ImapClient client;
  TerminalObserver observer(::isatty(STDOUT_FILENO) != 0, options.account.quiet, options.account.verbose);
  try {
    std::vector<std::string> left_out;
    const std::vector<RestoreJob> jobs = FindRestoreJobs(options, left_out);
    for (const std::string& warning : left_out) observer.LogWarning(warning);
    PrepareClient(client, options.account, "quillfern-restore");
    ConnectClient(client, handler, options.account, password);
    bool failed = false;
    for (const RestoreJob& job : jobs) {
      // Folders not yet begun are skipped after a stop; the summaries of those already done have
      // been printed.
      if (platform::StopRequested()) break;
      restore::RestoreRun run(client, observer,
                              {.DryRun = options.dry_run, .JournalDirectory = restore::DefaultJournalDirectory()});
      const restore::RestoreCounts counts = run.Run(job.folder, job.messages);
      std::printf("%s\n", platform::VisibleText(restore::FormatRestoreSummary(job.folder, counts, options.dry_run)).c_str());
      // A failure is remembered and the loop goes on, so one bad folder does not hold up the rest.
      failed = failed || counts.Failed > 0;
    }
    exporter::DisconnectQuietly(client, !platform::StopRequested());
    // Tested before the counts, so a stopped run reports its signal even when no message failed.
    if (platform::StopRequested()) return SignalStatus();
    // One link left out gives status 1 although every message that was found went in.
    return failed || !left_out.empty() ? kExitSomeSkipped : kExitAllExported;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillfern-restore: %s\nTry 'quillfern-restore --help'.\n", e.what());
    return kExitUsage;
  } catch (const std::exception& e) {
    // Writes out the buffered summaries first, so that they come before the error when both
    // streams go to the same place.
    std::fflush(stdout);
    // After a stop request the exception is put down to the stop: the message is the stop text,
    // and the status below is that of the signal instead of 2.
    std::fprintf(stderr, "quillfern-restore: %s\n",
                 platform::VisibleText(platform::StopRequested() ? platform::kStoppedText : e.what()).c_str());
    exporter::DisconnectQuietly(client, false);
    return platform::StopRequested() ? SignalStatus() : kExitFailed;
  }
}

}  // namespace qf::cli
