// MainForm: the settings file, read when the window first shows and written
// (or deleted) when it closes.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <filesystem>

#include <QGuiApplication>
#include <QScreen>

#include "app/main_form.h"
#include "exporter/settings_file.h"

namespace qf::app {
namespace {

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
void SetText(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(text)); }

}  // namespace

exporter::SettingsValues MainForm::CurrentSettings() const {
  return {.Host = Text(edImapHost),
          .Port = Text(edImapPort),
          .Login = Text(edImapLogin),
          .Password = Text(edImapPassword),
          .UseSSL = SecurityMode() == imap::UseTLSMode::utUseImplicitTLS,
          .DefaultFolder = DefaultFolder,
          .MessageFileName = FileNamePattern,
          .SkipPriorToDate = SkipPriorToDate,
          .SetSkipDateOnExport = miSetDateOnExport->isChecked(),
          .MessageFileForm = MessageFileForm,
          .ExactCopy = miExactCopy->isChecked(),
          .LeaveUnread = miLeaveUnread->isChecked(),
          .OnlyNew = miOnlyNew->isChecked(),
          .Format = std::string(exporter::ArchiveFormatName(SaveAsFormat())),
          .ExportDirectory = export_dir_chosen_ ? edQuillfernDir->text().toStdString() : std::string(),
          .MaxMessageSize = MaxMessageSize,
          .Connections = Connections,
          .WindowLeft = pos().x(),
          .WindowTop = pos().y(),
          .WindowWidth = shown_ ? width() : 0,
          .WindowHeight = height(),
          .UncheckedFolders = UncheckedFolders,
          .StartTLS = SecurityMode() == imap::UseTLSMode::utUseRequireTLS,
          .OAuth2TokenCommand = oauth2_token_command_};
}

bool MainForm::LoadSettings(const std::string& path) {
  exporter::SettingsValues values = CurrentSettings();  // what the file lacks stays as it is
  const exporter::SettingsReading reading = exporter::ReadSettingsFile(path, Locale(), values);
  SetText(edImapHost, values.Host);
  SetText(edImapPort, values.Port);
  SetText(edImapLogin, values.Login);
  SetText(edImapPassword, values.Password);
  DefaultFolder = values.DefaultFolder;
  FileNamePattern = values.MessageFileName;
  SkipPriorToDate = values.SkipPriorToDate;
  miSetDateOnExport->setChecked(values.SetSkipDateOnExport);
  MessageFileForm = values.MessageFileForm;
  miExactCopy->setChecked(values.ExactCopy);
  miLeaveUnread->setChecked(values.LeaveUnread);
  miOnlyNew->setChecked(values.OnlyNew);
  SetSaveAsFormat(exporter::ArchiveFormatFromName(values.Format).value_or(exporter::ArchiveFormat::kEml));
  // A directory the user chose stays chosen: only-new finds its state there again.
  if (!values.ExportDirectory.empty()) SetExportDir(values.ExportDirectory, true);
  MaxMessageSize = values.MaxMessageSize;
  Connections = values.Connections;
  PlaceWindow(values);
  UncheckedFolders = values.UncheckedFolders;
  SetSecurity(values.UseSSL, values.StartTLS);
  UseTokenCommand(values.OAuth2TokenCommand);
  if (!reading.UnreadableSkipDate.empty()) {
    LogWarningText("The skip date '" + reading.UnreadableSkipDate +
                   "' in the settings file cannot be read; it was left as it was.");
  }
  password_unreadable_ = reading.Password == exporter::PasswordReading::Unreadable;
  if (password_unreadable_) {
    LogWarningText("The saved password cannot be read here (it was saved on another computer or account); type it "
                   "again. The saved one is kept until then.");
  }
  return reading.ConnectOnRun;
}

void MainForm::UseTokenCommand(const std::string& command) {
  oauth2_token_command_ = command;
  // The token takes the password's place: the box says so and takes no input.
  edImapPassword->setReadOnly(!command.empty());
  edImapPassword->setPlaceholderText(command.empty() ? QString() : QStringLiteral("OAuth 2.0 token"));
  edImapPassword->setToolTip(command.empty() ? QString()
                                             : QString::fromStdString("Signing in with an OAuth 2.0 access token from: " + command));
}

// Where the window was closed, when that place is on a screen now; never
// smaller than what it shows.
void MainForm::PlaceWindow(const exporter::SettingsValues& values) {
  if (values.WindowWidth <= 0) return;
  resize(QSize(values.WindowWidth, values.WindowHeight).expandedTo(NaturalSize()));
  const QPoint corner(values.WindowLeft, values.WindowTop);
  if (QGuiApplication::screenAt(corner + QPoint(40, 20)) != nullptr) move(corner);
}

void MainForm::bbImapSignInClick() {
  std::string command = oauth2_token_command_;
  if (desktop_.ChooseSignIn(this, command)) UseTokenCommand(command);
}

void MainForm::SaveSettings(const std::string& path) {
  // An empty default folder stays empty; a named one follows the open folder
  // (none is open after a folder could not be opened again: it stays).
  if (!DefaultFolder.empty() && imap_.Connected() && !imap_.CurrentMailbox().Name.empty()) {
    DefaultFolder = imap_.CurrentMailbox().Name;
  }
  // A saved password that could not be read stays in the file as it is
  // until the user types one.
  const bool keep_saved = password_unreadable_ && edImapPassword->text().isEmpty();
  exporter::WriteSettingsFile(path, CurrentSettings(), SavePassword && !keep_saved);
}

void MainForm::FormShow() {
  std::error_code error;
  if (!std::filesystem::exists(SettingsPath, error)) return;
  cbSaveSettingsOnExit->setChecked(true);
  try {
    const bool connect_on_run = LoadSettings(SettingsPath);
    // A protected password that cannot be read here was still a saved password:
    // the box is left empty for the user to type it, and it is saved again.
    SavePassword = !edImapPassword->text().isEmpty() || password_unreadable_;
    UpdateControlStates();
    if (connect_on_run) {
      Guard([this] { bbImapConnectClick(); });  // waits in slices, as a click's would
    } else if (edImapPassword->text().isEmpty() && oauth2_token_command_.empty()) {
      edImapPassword->setFocus();
    }
    SelectFolderByName(DefaultFolder);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void MainForm::SaveOrDeleteSettings() {
  if (cbSaveSettingsOnExit->isChecked()) {
    SaveSettings(SettingsPath);
    return;
  }
  std::error_code ignored;  // a file that cannot be deleted stays, silently
  if (!std::filesystem::is_directory(SettingsPath, ignored)) std::filesystem::remove(SettingsPath, ignored);
}

void MainForm::cbSaveSettingsOnExitClick() {
  std::error_code error;
  if (!std::filesystem::exists(SettingsPath, error)) SavePassword = true;
}

}  // namespace qf::app
