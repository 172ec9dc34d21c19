// MainForm: the Export button. The run itself is exporter::ExportRun; the
// window shows its log lines and progress and stays responsive meanwhile.
#include <chrono>
#include <filesystem>

#include <QFrame>
#include <QLineEdit>

#include "platform/error.h"
#include "platform/scope_guard.h"
#include "app/main_form.h"
#include "app/window_export_observer.h"
#include "exporter/account_connection.h"
#include "exporter/export_run.h"
#include "exporter/parallel_folder_exports.h"

namespace qf::app {
namespace {

// Worker connections to the account the window is signed in to, each set up
// on its own thread: the window's objects are not touched there.
exporter::ParallelExports WorkerConnections(const imap::ImapClient& imap, const platform::Secret& password,
                                            const std::string& token_command, int connections) {
  const exporter::Account account{.Host = imap.Host,
                                  .Port = imap.Port,
                                  .Username = imap.Username,
                                  .Password = token_command.empty() ? password : platform::Secret(),
                                  .Tls = imap.UseTLS(),
                                  .OAuth2Token = {.Command = token_command}};
  return {.Connections = connections,
          .SignIn =
              [account, leave_unread = imap.LeaveUnread](imap::ImapClient& client, platform::TlsSocketHandler& handler) {
                client.LeaveUnread = leave_unread;
                exporter::ConnectAccount(client, handler, account);
              },
          .OnBytes = nullptr};
}

}  // namespace

// The open folder is selected again first: messages that arrived since it was
// opened are counted and exported too.
void MainForm::RefreshFolder() {
  const std::string name = imap_.CurrentMailbox().Name;
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  if (!imap_.OpenMailbox(name)) {
    throw platform::Error("The folder " + name + " could not be opened again: " + imap_.LastReply().AnswerText());
  }
  if (imap_.CurrentMailbox().MessageCount != count) ShowFolderTotals();
}

void MainForm::bbQuillfernClick() {
  RefreshFolder();
  const std::string dir = edQuillfernDir->text().toStdString();
  RunExports({{.Folder = "", .Directory = dir, .Several = false, .Named = false}});
}

void MainForm::SignInAgain() {
  SignIn(imap_.Host, imap_.Port, imap_.Username, TypedPassword(), imap_.UseTLS());
}

void MainForm::RunExports(const std::vector<exporter::FolderTarget>& targets) {
  const auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  EnableConnectionGroup(false);
  EnableFolderGroup(false);
  skip_date_rule_.ExportStarted(platform::Now());
  exporting_ = true;
  stop_export_ = false;
  exporter::FolderExportsResult result;
  result.Complete = false;  // stays so when the run ends with an error
  std::error_code ignored;
  const platform::ScopeExit restore([&] {
    exporting_ = false;
    skip_date_rule_.ExportEnded(result.Written, result.Complete);
    UpdateControlStates();
    // The first export may have made the directory: names are numbered from now on.
    pnQuillfernDirExists->setVisible(std::filesystem::is_directory(edQuillfernDir->text().toStdString(), ignored));
  });
  WindowExportObserver observer(*this);
  const exporter::ExportSettings settings{
      .FileNamePattern = FileNamePattern,
      .SkipPriorToDate = SkipPriorToDate,
      .Form = MessageFileForm ? message_file::FileForm::kMessageFile : message_file::FileForm::kMessage,
      .Format = SaveAsFormat(),
      .ExactCopy = miExactCopy->isChecked(),
      .OnlyNew = miOnlyNew->isChecked(),
      .MessagesPerListFetch = MessagesPerListFetch,
      .MessagesPerFetch = MessagesPerFetch,
      .MaxMessageSize = MaxMessageSize,
  };
  // Every export ends with the summary, one that an error ended too.
  const platform::ScopeExit summary([&] {
    LogInfoText(exporter::FormatExportSummary(Locale(), result.Total));
    if (const std::string left_out = exporter::FormatFoldersLeftOut(result); !left_out.empty()) LogWarningText(left_out);
  });
  if (targets.size() > 1 && Connections > 1) {
    const exporter::ParallelExports parallel =
        WorkerConnections(imap_, TypedPassword(), oauth2_token_command_, Connections);
    exporter::RunFolderExportsAtOnce(parallel, observer, Locale(), settings, seed, targets, result);
  } else {
    exporter::RunFolderExports(imap_, observer, Locale(), settings, {.Again = [this] { SignInAgain(); }}, seed,
                               targets, result);
  }
}

}  // namespace qf::app
