// MainForm: when the open folder's archive was last backed up whole, and
// when the timer of its account runs next.
#include <QLineEdit>
#include <ctime>

#include "app/main_form.h"
#include "exporter/account_files.h"
#include "exporter/archive.h"
#include "exporter/settings_file.h"
#include "platform/child_process.h"

namespace qf::app {
namespace {

// How long systemctl may take to say when a timer runs next.
constexpr int kTimerQueryLimitMs = 2000;

// The account whose settings name this host and login; empty when none does.
std::string AccountOf(const std::string& host, const std::string& login) {
  try {
    for (const std::string& name : exporter::AccountNames()) {
      exporter::SettingsValues values;
      exporter::ReadSettingsFile(exporter::AccountSettingsPath(name), LocaleFormats(), values);
      if (values.Host == host && values.Login == login) return name;
    }
  } catch (const std::exception&) {
  }
  return {};
}

// When the account's timer runs next, as systemd says it; empty when there
// is no such timer or no systemd to ask.
std::string NextTimerRun(const std::string& account) {
  try {
    const std::string next = platform::RunForFirstLine({"systemctl", "--user", "show", "-p", "NextElapseUSecRealtime",
                                                        "--value", "quillfern-export@" + account + ".timer"},
                                                       kTimerQueryLimitMs);
    return next == "n/a" ? std::string() : next;
  } catch (const std::exception&) {
    return {};
  }
}

// `seconds` since 1970 as local time, "2026-12-18 14:00".
std::string LocalTime(std::int64_t seconds) {
  const auto value = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&value, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

void MainForm::ShowLastBackup() {
  const imap::MailBox& folder = imap_.CurrentMailbox();
  if (folder.UIDValidity == 0 || edQuillfernDir->text().isEmpty()) return;
  try {
    const exporter::Archive archive(
        edQuillfernDir->text().toStdString(),
        {folder.Name, imap_.MailBoxSeparator, SaveAsFormat(), false, imap_.Username + "@" + imap_.Host});
    if (!archive.Exists()) return;
    const std::int64_t completed = archive.OpenState(folder.UIDValidity)->LastCompleted();
    if (completed == 0) return;
    LogInfoText("The last complete backup of folder " + folder.Name + " into " + archive.Path() + " ran on " +
                LocalTime(completed) + ".");
  } catch (const std::exception&) {
    return;  // an archive that cannot be read says nothing here; an export says why
  }
  const std::string account = AccountOf(imap_.Host, imap_.Username);
  if (account.empty()) return;
  const std::string next = NextTimerRun(account);
  if (!next.empty()) LogInfoText("The timer of account " + account + " runs next on " + next + ".");
}

}  // namespace qf::app
