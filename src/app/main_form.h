#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "exporter/message_store.h"
#include "exporter/folder_exports.h"
#include "exporter/format_text.h"
#include "exporter/settings_file.h"
#include "exporter/skip_date_rule.h"
#include "imap/imap_client.h"
#include "platform/secret.h"
#include "platform/plain_socket_handler.h"
#include "platform/tls_socket_handler.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qf::app {

using exporter::Format;
using exporter::LocaleFormats;

// Width of the window's client area: the two group boxes side by side.
inline constexpr int kClientWidth = 329;
// Designed height of the settings panel (the group boxes).
inline constexpr int kSettingsHeight = 209;
inline constexpr int kProgressHeight = 49;
inline constexpr int kLogHeight = 85;
// Gap between the group boxes and the log while the progress panel is hidden.
inline constexpr int kLogGap = 8;
// Inner border of the window around its client area.
inline constexpr int kWindowBorder = 8;

// The program's one window. It owns the IMAP client and both transports for
// its whole life, shows the account and folder groups, the progress panel and
// the log, and keeps the controls' enabled state in step with the connection.
class MainForm : public QWidget {
  Q_OBJECT

 public:
  // The settings file is the one at `settings_path` (DefaultSettingsPath()
  // in the program).
  MainForm(Desktop& desktop, std::string settings_path, QWidget* parent = nullptr);
  ~MainForm() override;

  // Window operations.
  void UpdateControlStates();
  void EnableConnectionGroup(bool enabled);
  void EnableFolderGroup(bool enabled);
  void FitSettingsPanel();
  void CloseConnection();
  template <typename... Args>
  void LogInfo(const char* format, const Args&... args) {
    AppendLog("INFO: ", Format(locale_, format, args...));
  }
  template <typename... Args>
  void LogWarning(const char* format, const Args&... args) {
    AppendLog("WARN: ", Format(locale_, format, args...));
  }
  // A log line whose text is already formatted.
  void LogInfoText(const std::string& text) { AppendLog("INFO: ", text); }
  void LogWarningText(const std::string& text) { AppendLog("WARN: ", text); }
  void ClearLog();
  void BeginProgress(const std::string& legend, int max, int position);
  void StepProgress(int position, int max = -1);
  // Shows the bar's position at once without handling any event.
  void ShowProgress(int position);
  void EndProgress();
  // Shows an error's message in the default error box.
  void ShowError(const std::string& message);

  // Connecting and choosing a folder.
  void bbImapConnectClick();
  void ConnectTo(const std::string& host, int port, const platform::Secret& password,
                 const std::string& login, imap::UseTLSMode tls);
  // The encryption chosen in cbImapSecurity, and choosing it as the settings
  // file keeps it ("UseSSL": 1, STARTTLS or 0).
  imap::UseTLSMode SecurityMode() const;
  void SetSecurity(bool use_ssl, bool start_tls);
  // The sign-in dialog of bbImapSignIn.
  void bbImapSignInClick();
  void PlaceWindow(const exporter::SettingsValues& values);
  void bbImapDisconnectClick();
  void LoadFolders();
  void cbImapFoldersSelect();
  void SelectFolderByIndex(std::uint16_t index);
  void SelectFolderByName(const std::string& name);
  // Puts `path` into the export-directory box unless the user chose one
  // (by_user marks the box as chosen); shows whether the directory exists.
  void SetExportDir(const std::string& path, bool by_user);
  void edQuillfernDirKeyUp(int key);

  // The export run.
  void bbQuillfernClick();
  // Exports each target in turn (one progress pass each, the folder named in
  // the log), then logs one summary. Disconnect or closing stops them all.
  void RunExports(const std::vector<exporter::FolderTarget>& targets);
  void RefreshFolder();
  // "3 messages in 1.5 MiB." under the folder list, and Export enabled when there are any.
  void ShowFolderTotals();
  // Signs in again as the open connection did, for an export that lost it.
  void SignInAgain();
  // Signs in with the password, or with the settings file's token command
  // (events handled while it runs); `port` 0 keeps the client's.
  // The password field's text, held as a secret from here on.
  platform::Secret TypedPassword() const;
  void SignIn(const std::string& host, std::uint16_t port, const std::string& login, const platform::Secret& password,
              imap::UseTLSMode tls);
  // "Export all folders...": the folders chosen in a dialog, each into a
  // directory of its own under the export directory.
  void miExportAllFoldersClick();
  // "Restore messages into this folder...": a directory (message files, a
  // Maildir) or an mbox file put back into the open folder, progress and a
  // summary as for an export.
  void miRestoreClick();
  // Saves the connection and the folder options as an account for the command and its timer.
  void miSaveAsAccountClick();
  // Says in the log when the open folder's archive was last backed up whole,
  // and when its account's timer runs next.
  void ShowLastBackup();
  std::vector<std::string> UncheckedFolders;  // saved in the settings file

  // The folder actions menu. Each command's handler gets the menu item or the
  // shortcut button that invoked it.
  void bbImapFolderActionsClick();
  void MakeDefaultAction(QObject* sender);
  void miImapSelectExportDirClick(QObject* sender);
  void Setoutputfilename1Click(QObject* sender);
  void Skipmessagespriortodate1Click(QObject* sender);

  // The settings file.
  bool LoadSettings(const std::string& path);  // returns ConnectOnRun
  // Signs in with the token that `command` prints instead of the password
  // (an empty command: with the password).
  void UseTokenCommand(const std::string& command);
  void SaveSettings(const std::string& path);
  void FormShow();
  void cbSaveSettingsOnExitClick();
  // The closing step: saves the settings when the box is ticked, else deletes the file.
  void SaveOrDeleteSettings();
  std::string SettingsPath;
  bool SavePassword = false;

  // Showing one message by its index.
  void Showmessagebyitsindex1Click(QObject* sender);
  void ShowMessageByIndex(int index);
  void ImapWorkBeginForPart(std::int64_t count_max);
  void ImapWorkForPart(std::int64_t count);
  void ImapWorkEndForPart();

  // Program-wide settings.
  std::string DefaultFolder;
  std::string FileNamePattern = "%INDEX%.eml";
  platform::DateTime SkipPriorToDate = 0;  // 0: no filter
  // Exported files in message-file form instead of as the messages (settings file only).
  bool MessageFileForm = false;
  // Messages larger than this many bytes are not exported; 0: no limit (settings file only).
  std::int64_t MaxMessageSize = exporter::ExportSizeLimit;
  // Folders "Export all folders" exports at once, a connection each (settings file only).
  int Connections = 3;
  bool DownloadingSingleMessage = false;
  // Messages per FETCH in an export's list and export passes. Clicks and keys
  // wait while a batch is fetched: small batches keep Disconnect and Esc prompt.
  int MessagesPerListFetch = 100;
  int MessagesPerFetch = 4;
  const LocaleFormats& Locale() const { return locale_; }
  void SetLocale(const LocaleFormats& locale) { locale_ = locale; }
  // The directory of the executable, with a trailing "/".
  const std::string& ExecutableDirectory() const { return executable_directory_; }

  // Height of the area inside the window's border.
  int ClientHeight() const;
  QPushButton* DefaultButton() const { return default_button_; }

  imap::ImapClient& Imap() { return imap_; }

  // Controls, named as the window's design names them.
  QWidget* pnImapSettings;
  QGroupBox* GroupBox1;
  QLineEdit* edImapHost;
  QLineEdit* edImapPort;
  QLineEdit* edImapLogin;
  QLineEdit* edImapPassword;
  // "TLS", "STARTTLS" or "None": how the connection is encrypted.
  QComboBox* cbImapSecurity;
  // How the account signs in: the password, or a token from a helper command.
  QToolButton* bbImapSignIn;
  QPushButton* bbImapConnect;
  QCheckBox* cbSaveSettingsOnExit;
  QToolButton* bbImapDisconnect;
  QGroupBox* GroupBox2;
  QComboBox* cbImapFolders;
  QLabel* lbImapFolderTotalMsg;
  QFrame* pnQuillfernDirExists;
  QLabel* Image1;
  QLabel* Label1;
  QLineEdit* edQuillfernDir;
  QPushButton* bbQuillfern;
  QToolButton* bbImapFolderShortcut;
  QToolButton* bbImapFolderActions;
  QWidget* pnProgress;
  QLabel* lbProgressLegend;
  QLabel* lbProgressCount;  // messages done of all, and the time left
  QWidget* Bevel1;
  QProgressBar* ProgressBar;
  QPlainTextEdit* mmLog;
  QMenu* pmImapFolderActions;
  QAction* miImapSelectExportDir;
  QAction* Setoutputfilename1;
  QAction* Skipmessagespriortodate1;
  QAction* miSetDateOnExport;
  QAction* Showmessagebyitsindex1;
  QAction* miExportAllFolders;
  QAction* miRestore;
  QAction* miSaveAsAccount;
  // Exported files are the server's bytes, unparsed (saved in the settings file).
  QAction* miExactCopy;
  // Exports leave out what the export directory has had (saved in the settings file).
  QAction* miOnlyNew;
  // Messages are fetched without marking them read (saved in the settings file).
  QAction* miLeaveUnread;
  // How a folder is saved: message files, a Maildir or an mbox file (one of
  // the three is checked; saved in the settings file as Format).
  QAction* miSaveAsFiles;
  QAction* miSaveAsMaildir;
  QAction* miSaveAsMbox;
  exporter::ArchiveFormat SaveAsFormat() const;
  void SetSaveAsFormat(exporter::ArchiveFormat format);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  void CreateFolderActions();
  // Runs the command that the shortcut button repeats.
  void bbImapFolderShortcutClick();
  void FormKeyDown(int key);
  // The "Still connected" question; true to leave (or when not connected).
  bool ConfirmLeaving();
  void ShowProgressCount(int position);
  void ImapDisconnected();
  void AppendLog(const char* prefix, const std::string& text);
  void SetDefaultButton(QPushButton* button, bool is_default);
  void CreateAccountGroup();
  void FitPortBox();
  void CreateFolderGroup();
  void CreateProgressPanel();
  void SetTabOrder();
  // The design's size for what shows now (the log once it has lines).
  QSize NaturalSize() const;
  // Sets the window's least size, follows the natural size until the user
  // chose another, and places the areas.
  void Relayout();
  // Places the areas in the window's size: the extra room goes to the log,
  // the folder group and the progress bar.
  void PlaceAreas();
 public:
  bool ExportStopRequested() const { return stop_export_; }

 private:
  // Runs an event handler; an error it raises goes to the default error box.
  // Once the window has closed (while an export ran), the error has nobody to
  // read it and the program ends instead.
  template <typename Handler>
  void Guard(Handler handler) {
    RunGuarded(std::function<void()>(std::move(handler)));
  }
  // While the outermost handler runs, its network waits are cut into slices
  // between which the window handles its events behind a WaitGate; a stop
  // asked meanwhile (Disconnect, Esc, closing) ends the wait at once, and
  // the connection is closed when the handler has returned.
  void RunGuarded(const std::function<void()>& handler);
  void RunHandler(const std::function<void()>& handler);
  bool BetweenWaitSlices();
  // Asks the running handler to stop and says so beside the progress bar.
  void RequestStop();
  void FinishStop();

  Desktop& desktop_;
  platform::PlainSocketHandler io_socket_;
  platform::TlsSocketHandler ssl_socket_;
  imap::ImapClient imap_;
  QWidget* client_;
  QPushButton* default_button_ = nullptr;
  LocaleFormats locale_ = LocaleFormats::System();
  std::string executable_directory_;
  bool export_dir_chosen_ = false;  // the user typed or picked the export directory
  bool shown_ = false;              // FormShow has run
  bool password_unreadable_ = false;  // the saved password was protected for another account
  std::string oauth2_token_command_;  // the settings file's token command: no password then
  // The values that the settings file keeps, from the controls and the state.
  exporter::SettingsValues CurrentSettings() const;
  using Command = void (MainForm::*)(QObject* sender);
  // Each menu command's item and handler; the shortcut repeats one of them.
  std::vector<std::pair<QAction*, Command>> commands_;
  Command shortcut_command_ = nullptr;  // what bbImapFolderShortcut repeats
  exporter::SkipDateRule skip_date_rule_;  // when closing may move the date filter
  bool exporting_ = false;    // an export runs (its handler has not returned)
  bool stop_export_ = false;  // Disconnect or closing asked the running export to stop
  bool disconnect_clicked_ = false;  // the user ended the connection (not the server)
  bool closed_ = false;       // the window has closed; a handler that returns then ends the program
  bool busy_ = false;         // a handler runs (see RunGuarded)
  int guard_depth_ = 0;       // handlers running, one let through while another works among them
  bool stop_pending_ = false;  // a stop was asked while it ran: the connection closes when it returns
  bool leave_confirmed_ = false;  // Esc asked already: closing does not ask again
  bool user_sized_ = false;       // the user gave the window another size than its natural one
  std::chrono::steady_clock::time_point progress_start_;
};

}  // namespace qf::app
