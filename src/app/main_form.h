#pragma once

#include <QWidget>
#include <cstdio>
#include <string>

#include "app/desktop.h"
#include "imap/imap_client.h"
#include "platform/plain_socket_handler.h"
#include "platform/tls_socket_handler.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qf::app {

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
  explicit MainForm(Desktop& desktop, QWidget* parent = nullptr);
  ~MainForm() override;

  // Window operations.
  void UpdateControlStates();
  void EnableConnectionGroup(bool enabled);
  void EnableFolderGroup(bool enabled);
  void FitSettingsPanel();
  void CloseConnection();
  template <typename... Args>
  void LogInfo(const char* format, Args... args) {
    AppendLog("INFO: ", FormatText(format, args...));
  }
  template <typename... Args>
  void LogWarning(const char* format, Args... args) {
    AppendLog("WARN: ", FormatText(format, args...));
  }
  void ClearLog();
  void BeginProgress(const std::string& legend, int max, int position);
  void StepProgress(int position, int max = -1);
  void EndProgress();
  // Shows an error's message in the default error box.
  void ShowError(const std::string& message);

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
  QCheckBox* cbImapUseSSL;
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
  QWidget* Bevel1;
  QProgressBar* ProgressBar;
  QPlainTextEdit* mmLog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // printf-style formatting of a log line's text.
  template <typename... Args>
  static std::string FormatText(const char* format, Args... args) {
    if constexpr (sizeof...(Args) == 0) {
      return format;
    } else {
      const int size = std::snprintf(nullptr, 0, format, args...);
      std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
      std::snprintf(text.data(), text.size() + 1, format, args...);
      return text;
    }
  }

  void FormCreate();
  void FormClose();
  void FormKeyDown(int key);
  void ImapDisconnected();
  void AppendLog(const char* prefix, const std::string& text);
  void SetDefaultButton(QPushButton* button, bool is_default);
  void CreateAccountGroup();
  void CreateFolderGroup();
  void CreateProgressPanel();
  void SetTabOrder();
  void Relayout();

  Desktop& desktop_;
  platform::PlainSocketHandler io_socket_;
  platform::TlsSocketHandler ssl_socket_;
  imap::ImapClient imap_;
  QWidget* client_;
  QPushButton* default_button_ = nullptr;
};

}  // namespace qf::app
