#include "cli/json_report.h"
#include "cli/journal_priority.h"
#include "cli/watch.h"
#include "exporter/account_files.h"
#include "cli/export_command.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdio>

#include "cli/command_line.h"
#include "cli/command_session.h"
#include "cli/password_source.h"
#include "cli/terminal_observer.h"
#include "exporter/account_connection.h"
#include "exporter/export_run.h"
#include "exporter/folder_exports.h"
#include "exporter/parallel_folder_exports.h"
#include "exporter/export_summary.h"
#include "exporter/file_names.h"
#include "imap/imap_client.h"
#include "platform/directory_lock.h"
#include "platform/loopback_host.h"
#include "platform/scope_guard.h"
#include "platform/secret.h"
#include "platform/stop_request.h"
#include "platform/tls_socket_handler.h"
#include "platform/visible_text.h"

namespace qf::cli {
namespace {

int ListFolders(imap::ImapClient& client) {
  imap::StringList names;
  if (!client.FetchMailboxNames(names)) throw platform::Error("The server refused to list the folders.");
  for (const std::string& name : names) {
    if (client.OpenMailbox(name)) {
      std::printf("%s\t%d\t%lld\n", platform::VisibleText(name).c_str(), client.CurrentMailbox().MessageCount,
                  static_cast<long long>(client.FetchMailboxSize()));
    } else {
      std::printf("%s\t-\t-\n", platform::VisibleText(name).c_str());
    }
  }
  return kExitAllExported;
}

// The summary that ends every export, an error ending too: printed unless
// quiet and clean.
// The summary line for people, or with --json the report for machines on
// the standard output; `status` is the exit status, `reason` what ended the
// run early.
void PrintSummary(const ExportOptions& o, const exporter::FolderExportsResult& result, bool clean, int status,
                  const std::string& reason = {}) {
  if (o.list_folders) return;
  if (o.json) {
    std::printf("%s\n", JsonReport(result, status, platform::StopRequested(), reason).c_str());
    std::fflush(stdout);
    return;
  }
  if (o.quiet && clean) return;
  std::printf("%s\n", exporter::FormatExportSummary(exporter::LocaleFormats::System(), result.Total).c_str());
  const std::string left_out = exporter::FormatFoldersLeftOut(result);
  if (!left_out.empty()) std::printf("%s\n", platform::VisibleText(left_out).c_str());
}

// Signs in a connection of its own beside the first (on its own thread).
std::function<void(imap::ImapClient&, platform::TlsSocketHandler&)> SignInAnother(const ExportOptions& o,
                                                                                   const platform::Secret& password) {
  return [&o, &password](imap::ImapClient& client, platform::TlsSocketHandler& handler) {
    SetUpClient(client, o);
    ConnectClient(client, handler, o, password);
  };
}

// Up to --connections folders at once, each over a connection of its own;
// the first connection, which listed the folders, is closed first.
void ExportFoldersAtOnce(imap::ImapClient& client, const ExportOptions& o, const platform::Secret& password,
                         TerminalObserver& observer, const exporter::ExportSettings& settings, std::uint64_t seed,
                         const std::vector<exporter::FolderTarget>& targets, exporter::FolderExportsResult& result) {
  exporter::DisconnectQuietly(client, true);
  const exporter::ParallelExports parallel{
      .Connections = o.connections,
      .SignIn = SignInAnother(o, password),
      .OnBytes = [&](std::int64_t bytes) { observer.AddBytes(bytes); },
  };
  exporter::RunFolderExportsAtOnce(parallel, observer, exporter::LocaleFormats::System(), settings, seed, targets,
                                   result);
}

// The exit status of a run that went through: a signal's, 2 when a folder
// failed or the connection was lost, 1 when messages were left out.
int RunStatus(const exporter::FolderExportsResult& result) {
  const bool failed = result.FoldersNotOpened > 0 || !result.FoldersFailed.empty() ||
                      result.End == exporter::ExportEnd::kConnectionLost;
  if (platform::StopRequested()) return SignalStatus();
  if (failed) return kExitFailed;
  return result.Warnings > 0 ? kExitSomeSkipped : kExitAllExported;
}

int ExportFolders(imap::ImapClient& client, const ExportOptions& o, const platform::Secret& password,
                  const std::function<void()>& sign_in_again, exporter::FolderExportsResult& result) {
  std::vector<std::string> folders = o.folders;
  if (o.all_folders && !client.FetchMailboxNames(folders)) {
    throw platform::Error("The server refused to list the folders.");
  }
  // With --json the standard output carries the report alone.
  const int log_fd = o.json ? STDERR_FILENO : STDOUT_FILENO;
  TerminalObserver observer(::isatty(log_fd) != 0, o.quiet, o.verbose, o.json ? stderr : stdout);
  client.OnWorkForPart = [&, last = std::int64_t{0}](imap::ImapClient&, imap::WorkMode, std::int64_t count) mutable {
    observer.AddBytes(count >= last ? count - last : count);
    last = count;
  };
  client.OnWorkBeginForPart = nullptr;
  const auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  exporter::ExportSettings settings{
      .FileNamePattern = o.pattern,
      .SkipPriorToDate = o.skip_prior_to,
      .Form = o.message_file_form ? message_file::FileForm::kMessageFile : message_file::FileForm::kMessage,
      .Format = o.format,
      .ExactCopy = o.exact,
      .OnlyNew = o.only_new,
      .MaxMessageSize = o.max_size,
      .Retries = o.retries,
  };
  exporter::SessionSignIns sign_ins{.Again = sign_in_again};
  std::vector<exporter::FolderTarget> targets;
  for (const std::string& folder : folders) {
    // Every folder of the account has a place of its own, however many there are now.
    targets.push_back({folder, o.dir, o.all_folders || folders.size() > 1});
  }
  if (targets.size() == 1 && o.connections_given && o.connections > 1) {
    // One folder, when asked: a long export pass is fetched over --connections
    // sessions at once. Only a server that holds each session to a rate gains:
    // on a free link the extra sign-ins cost more than they bring.
    sign_ins.Another = SignInAnother(o, password);
    settings.PrefetchSessions = o.connections;
  }
  if (targets.size() > 1 && o.connections > 1) {
    ExportFoldersAtOnce(client, o, password, observer, settings, seed, targets, result);
  } else {
    exporter::RunFolderExports(client, observer, exporter::LocaleFormats::System(), settings, sign_ins, seed, targets,
                               result);
  }
  const int status = RunStatus(result);
  PrintSummary(o, result, status == kExitAllExported, status);
  if (o.watch && !platform::StopRequested()) {
    WatchFolders(client, targets, o.watch_interval, observer,
                 {.SignIn = sign_in_again,
                  .Export =
                      [&](const std::vector<exporter::FolderTarget>& changed) {
                        exporter::FolderExportsResult round;
                        exporter::RunFolderExports(client, observer, exporter::LocaleFormats::System(), settings,
                                                   sign_ins, seed, changed, round);
                        return round;
                      },
                  .Report = [&](const exporter::FolderExportsResult& round) {
                    PrintSummary(o, round, false, RunStatus(round));
                  }});
    return platform::StopRequested() ? SignalStatus() : status;
  }
  return status;
}

// Prints the accounts that --account can name, one a line.
int ListAccounts() {
  try {
    for (const std::string& name : exporter::AccountNames()) std::printf("%s\n", platform::VisibleText(name).c_str());
  } catch (const platform::Error& e) {
    std::fprintf(stderr, "quillfern-export: the accounts cannot be found: %s\n", e.what());
    return kExitFailed;
  }
  return kExitAllExported;
}

}  // namespace

int RunExportCommand(const std::vector<std::string>& args) {
  ExportOptions options;
  platform::Secret password;  // wiped on every path when the command ends
  try {
    options = ParseCommandLine(args);
    if (options.help) {
      std::fputs(UsageText().c_str(), stdout);
      return kExitAllExported;
    }
    if (options.version) {
      std::printf("quillfern-export %s\n", QF_VERSION);
      return kExitAllExported;
    }
    if (options.list_accounts) return ListAccounts();
    // A token is fetched when connecting; no password is asked for then.
    if (options.oauth2_token_command.empty() && options.oauth2_token_file.empty()) password = ReadPassword(options);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillfern-export: %s\nTry 'quillfern-export --help'.\n", e.what());
    return kExitUsage;
  }
  platform::InstallStopSignalHandlers();
  platform::TlsSocketHandler handler;  // plain TCP until --tls or --starttls turns TLS on
  imap::ImapClient client;
  exporter::FolderExportsResult result;
  try {
    // The password stays (wiped when the command ends) for signing in again.
    PrepareClient(client, options, "quillfern-export");
    const auto sign_in = [&] { ConnectClient(client, handler, options, password); };
    sign_in();
    const int status = options.list_folders ? ListFolders(client) : ExportFolders(client, options, password, sign_in, result);
    exporter::DisconnectQuietly(client, !platform::StopRequested());  // after a signal no wait is made: no LOGOUT
    return status;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    // One line says why the run ended, then the summary of what it did.
    const std::string_view priority = JournalPrefix(stderr, LinePriority::kError);
    std::fprintf(stderr, "%.*squillfern-export: %s\n", static_cast<int>(priority.size()), priority.data(),
                 platform::VisibleText(platform::StopRequested() ? platform::kStoppedText : e.what()).c_str());
    const int status = platform::StopRequested()                                          ? SignalStatus()
                       : dynamic_cast<const platform::DirectoryBusyError*>(&e) != nullptr ? kExitBusy
                                                                                           : kExitFailed;
    PrintSummary(options, result, false, status,
                 platform::VisibleText(platform::StopRequested() ? platform::kStoppedText : e.what()));
    exporter::DisconnectQuietly(client, false);
    return status;
  }
}

}  // namespace qf::cli
