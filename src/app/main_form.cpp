/*
 * Builds the main window in code and drives a session with a mail server: connecting, listing
 * folders, opening one, suggesting an export directory and closing. Button clicks run handlers
 * that work on the shared imap_ client, and UpdateControlStates then derives from its Connected()
 * which group of controls is usable. Selecting a folder opens it on the server, so filling the
 * list also leads to a server request. Closing the window saves the settings before it gives up
 * the connection, and while a handler is running it only requests a stop.
 */
#include "platform/scope_guard.h"
#include "platform/visible_text.h"
#include "exporter/account_connection.h"
#include "app/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <filesystem>

#include "app/button_pictures.h"
#include "app/error_box.h"
#include "app/focus_combo_box.h"
#include "exporter/file_names.h"
#include "exporter/settings_file.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/loopback_host.h"

namespace qf::app {
namespace {

// Stands in the folder list while there is no connection; EnableFolderGroup puts it there.
constexpr const char* kNoFolderItem = "First connect to a host...";
constexpr const char* kNoFolderLabel = "Enter connection info and press Connect...";
constexpr const char* kFolderRefused = "Cannot select this folder due to a server error.";

// The error_code overload does not throw, so a missing or unreadable path simply gives false. This
// runs on every counted key release in the directory box, where half-typed paths are normal.
bool IsDirectory(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// Keys whose Windows virtual-key code is below 32: they do not count as typing
// into the export-directory box.
bool IsBelowSpaceKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Pause:
    case Qt::Key_CapsLock:
    case Qt::Key_Escape:
    case Qt::Key_Clear:
      return true;
    default:
      return false;
  }
}

// The choices of cbImapSecurity, in their order.
constexpr const char* kSecurityNames[] = {"TLS", "STARTTLS", "None"};
// Indexes into kSecurityNames, and so into the combo box filled from it; the names and these
// numbers must change together.
constexpr int kSecurityTls = 0, kSecurityStartTls = 1, kSecurityNone = 2;

// Returns the widget with its own type, so creating, naming and placing fit in one expression. The
// widget belongs to the Qt parent given to its constructor, which deletes it; coordinates are
// relative to that parent.
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect at) {
  auto* edit = Place(new QLineEdit(QString::fromUtf8(text), parent), name, at.x(), at.y(),
                     at.width(), at.height());
  return edit;
}

// A push button that shows where the keyboard focus is: the style's own hint
// is too faint to find with Tab.
class FocusFramedButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so 4 is taken off
    // there to leave the same 3-pixel margin on all sides.
    painter.drawRect(rect().adjusted(3, 3, -4, -4));
  }
};

QPushButton* MakePictureButton(QWidget* parent, const char* name, const char* caption,
                               const QImage& strip, QRect at) {
  auto* button = Place(new FocusFramedButton(caption, parent), name, at.x(), at.y(), at.width(),
                       at.height());
  button->setIcon(TwoStateIcon(strip));
  QFont bold = button->font();
  bold.setBold(true);
  button->setFont(bold);
  return button;
}

QToolButton* MakeFlatButton(QWidget* parent, const char* name, const char* tip, QRect at) {
  auto* button = Place(new QToolButton(parent), name, at.x(), at.y(), at.width(), at.height());
  button->setAutoRaise(true);
  // Clicking such a button leaves the keyboard focus where it was, and Tab passes it by.
  button->setFocusPolicy(Qt::NoFocus);
  if (tip != nullptr) button->setToolTip(tip);
  return button;
}

}  // namespace

// The order matters: the font first, then the controls, the folder actions, the client's callbacks
// and the signals, and FormCreate last, since it uses the controls and miImapSelectExportDir.
MainForm::MainForm(Desktop& desktop, std::string settings_path, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint),
      desktop_(desktop) {
  setObjectName("MainForm");
  setWindowTitle(QStringLiteral("%1 %2").arg(kProgramTitle, QStringLiteral(QF_VERSION)));
  QFont font = this->font();
  font.setPixelSize(11);  // 8 points at 96 dots per inch
  // The designed control sizes suit a narrow dialog font; a condensed face
  // keeps captions such as "Save settings on exit" whole.
  font.setStretch(QFont::Condensed);
  // Must precede the controls: they inherit this font, and FitPortBox measures digits with it
  // while the account group is being built.
  setFont(font);
  // Dialogs opened from the window take its font, not a larger one.
  setAttribute(Qt::WA_WindowPropagation);

  // Holds the panels, so their coordinates start at 0 and the border is added in one place.
  client_ = new QWidget(this);
  client_->move(kWindowBorder, kWindowBorder);
  pnImapSettings = Place(new QWidget(client_), "pnImapSettings", 0, 0, kClientWidth,
                         kSettingsHeight);
  CreateAccountGroup();
  CreateFolderGroup();
  CreateProgressPanel();
  mmLog = Place(new QPlainTextEdit(client_), "mmLog", 0, 0, kClientWidth, kLogHeight);
  mmLog->setReadOnly(true);
  mmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetTabOrder();

  executable_directory_ = QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString() + "/";
  SettingsPath = std::move(settings_path);
  CreateFolderActions();
  imap_.SetIOHandler(&ssl_socket_);
  // Runs whenever the client reports the end of a connection, so the controls follow even if no
  // button was clicked.
  imap_.SetOnDisconnected([this] { ImapDisconnected(); });
  imap_.OnWorkBeginForPart = [this](imap::ImapClient&, imap::WorkMode, std::int64_t max) { ImapWorkBeginForPart(max); };
  imap_.OnWorkForPart = [this](imap::ImapClient&, imap::WorkMode, std::int64_t count) { ImapWorkForPart(count); };
  imap_.OnWorkEndForPart = [this](imap::ImapClient&, imap::WorkMode) { ImapWorkEndForPart(); };
  imap_.OnAlert = [this](imap::ImapClient&, const std::string& text) { LogWarningText("The server says: " + text); };
  // Clicks go through Guard, not straight to the handler: bbImapConnectClick, for one, throws on a
  // bad port, and Qt does not support exceptions leaving a handler.
  connect(bbImapConnect, &QPushButton::clicked, this, [this] { Guard([this] { bbImapConnectClick(); }); });
  connect(bbImapDisconnect, &QToolButton::clicked, this, [this] { Guard([this] { bbImapDisconnectClick(); }); });
  connect(bbImapSignIn, &QToolButton::clicked, this, [this] { Guard([this] { bbImapSignInClick(); }); });
  connect(cbImapFolders, &QComboBox::activated, this, [this] { Guard([this] { cbImapFoldersSelect(); }); });
  connect(bbQuillfern, &QPushButton::clicked, this, [this] { Guard([this] { bbQuillfernClick(); }); });
  connect(bbImapFolderActions, &QToolButton::clicked, this, [this] { Guard([this] { bbImapFolderActionsClick(); }); });
  connect(bbImapFolderShortcut, &QToolButton::clicked, this, [this] { Guard([this] { bbImapFolderShortcutClick(); }); });
  connect(cbSaveSettingsOnExit, &QCheckBox::clicked, this, [this] { Guard([this] { cbSaveSettingsOnExitClick(); }); });
  edQuillfernDir->installEventFilter(this);
  // Key presses go to the focused child, not to the window; filtering at the application lets Esc
  // and Enter be seen before that child uses them.
  qApp->installEventFilter(this);
  FormCreate();
}

// Detaches everything that could call back into the window. The members are destroyed after this
// body, and a disconnect or progress report during that time would otherwise reach a window that
// is half gone.
MainForm::~MainForm() {
  qApp->removeEventFilter(this);
  imap_.SetOnDisconnected(nullptr);
  imap_.OnWorkBeginForPart = nullptr;
  imap_.OnWorkForPart = nullptr;
  imap_.OnWorkEndForPart = nullptr;
  imap_.OnAlert = nullptr;
}

// Keeps the right edge of the port box and the gap between the boxes, and takes the extra width
// from the host box. With the host at 16, 97 wide, and the port at 120, 25 wide, the right edge is
// 145 and the gap 7; if the digits need 40, the port moves to 105 and the host shrinks to 82.
void MainForm::FitPortBox() {
  // Five digits must show whole: the port box widens into the host box.
  const int right = edImapPort->geometry().right() + 1;
  const int width = std::max(edImapPort->width(), QFontMetrics(edImapPort->font()).horizontalAdvance("65535") + 10);
  const int gap = edImapPort->x() - (edImapHost->geometry().right() + 1);
  edImapPort->setGeometry(right - width, edImapPort->y(), width, edImapPort->height());
  edImapHost->resize(edImapPort->x() - gap - edImapHost->x(), edImapHost->height());
}

void MainForm::CreateAccountGroup() {
  GroupBox1 = Place(new QGroupBox("IMAP account info", pnImapSettings), "GroupBox1", 0, 0, 161,
                    kSettingsHeight);
  edImapHost = MakeEdit(GroupBox1, "edImapHost", "Host", {16, 24, 97, 21});
  edImapPort = MakeEdit(GroupBox1, "edImapPort", "143", {120, 24, 25, 21});
  FitPortBox();
  edImapLogin = MakeEdit(GroupBox1, "edImapLogin", "Login", {16, 56, 129, 21});
  edImapPassword = MakeEdit(GroupBox1, "edImapPassword", "Password", {16, 88, 105, 21});
  edImapPassword->setEchoMode(QLineEdit::Password);
  bbImapSignIn = MakeFlatButton(GroupBox1, "bbImapSignIn",
                                "How to sign in: the password, or an OAuth 2.0 token from a helper command",
                                {124, 88, 21, 21});
  bbImapSignIn->setText(QStringLiteral("\u2026"));
  cbImapSecurity = Place(new QComboBox(GroupBox1), "cbImapSecurity", 16, 118, 129, 21);
  cbImapSecurity->addItems({kSecurityNames[0], kSecurityNames[1], kSecurityNames[2]});
  cbImapSecurity->setCurrentIndex(kSecurityNone);  // "UseSSL=0", as a new settings file has it
  cbImapSecurity->setToolTip("TLS: encrypted from the first byte (port 993). STARTTLS: encrypted after the greeting "
                             "(port 143). None: what signs in crosses the network as it is.");
  cbSaveSettingsOnExit = Place(new QCheckBox("Save settings on exit", GroupBox1),
                               "cbSaveSettingsOnExit", 16, 144, 129, 17);
  bbImapConnect = MakePictureButton(GroupBox1, "bbImapConnect", "Connect", ConnectPicture(),
                                    {16, 176, 89, 25});
  bbImapDisconnect = MakeFlatButton(
      GroupBox1, "bbImapDisconnect",
      "Terminate all pending operations and disconnect from the mail server.", {112, 176, 25, 25});
  bbImapDisconnect->setIcon(TwoStateIcon(DisconnectPicture()));
}

void MainForm::CreateFolderGroup() {
  GroupBox2 = Place(new QGroupBox("IMAP folder to export", pnImapSettings), "GroupBox2", 168, 0,
                    161, kSettingsHeight);
  cbImapFolders = Place(new FocusComboBox(GroupBox2), "cbImapFolders", 8, 24, 145, 21);
  cbImapFolders->setEditable(false);
  lbImapFolderTotalMsg = Place(new QLabel(GroupBox2), "lbImapFolderTotalMsg", 8, 56, 145, 33);
  lbImapFolderTotalMsg->setAlignment(Qt::AlignCenter);
  lbImapFolderTotalMsg->setWordWrap(true);

  pnQuillfernDirExists = Place(new QFrame(GroupBox2), "pnQuillfernDirExists", 8, 104, 145, 33);
  pnQuillfernDirExists->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnQuillfernDirExists->setLineWidth(1);
  pnQuillfernDirExists->setContentsMargins(2, 2, 2, 2);
  Image1 = Place(new QLabel(pnQuillfernDirExists), "Image1", 8, 8, 18, 18);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(TransparentPixmap(TwoPagesPicture()));
  Label1 = Place(new QLabel("Duplicating file names will have unique suffix.", pnQuillfernDirExists),
                 "Label1", 34, 3, 108, 27);
  Label1->setWordWrap(true);

  edQuillfernDir = MakeEdit(GroupBox2, "edQuillfernDir", "", {8, 144, 145, 21});
  bbQuillfern = MakePictureButton(GroupBox2, "bbQuillfern", "Export", ExportPicture(),
                                  {8, 176, 89, 25});
  bbImapFolderShortcut = MakeFlatButton(GroupBox2, "bbImapFolderShortcut", nullptr,
                                        {104, 176, 25, 25});
  bbImapFolderActions = MakeFlatButton(GroupBox2, "bbImapFolderActions",
                                       "More for this folder: export directory, file names, date filter, one message, all folders, "
                                       "restore and options", {128, 176, 25, 25});
  bbImapFolderActions->setIcon(TwoStateIcon(FolderActionsPicture()));
}

void MainForm::CreateProgressPanel() {
  pnProgress = Place(new QWidget(client_), "pnProgress", 0, 0, kClientWidth, kProgressHeight);
  lbProgressLegend = Place(new QLabel(pnProgress), "lbProgressLegend", 8, 8, 193, 13);
  lbProgressCount = Place(new QLabel(pnProgress), "lbProgressCount", 201, 8, 120, 13);
  lbProgressCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Bevel1 = Place(new QWidget(pnProgress), "Bevel1", 8, 21, 313, 8);
  ProgressBar = Place(new QProgressBar(pnProgress), "ProgressBar", 8, 29, 313, 12);
  ProgressBar->setMinimum(0);
  ProgressBar->setTextVisible(false);
}

void MainForm::SetTabOrder() {
  // The folder group comes before the account group, then the log.
  QWidget* order[] = {cbImapFolders, edQuillfernDir, bbQuillfern,    edImapHost,
                      edImapPort,    edImapLogin,    edImapPassword, cbImapSecurity,
                      bbImapConnect, cbSaveSettingsOnExit, mmLog};
  // Links neighbouring pairs, hence the bound one short of the end. All these widgets must exist
  // by now.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

// Brings the new window to its disconnected state. The empty path also hides the panel about
// duplicate names, as an empty path is no directory.
void MainForm::FormCreate() {
  ClearLog();
  EndProgress();
  UpdateControlStates();
  SetExportDir("", false);
  MakeDefaultAction(miImapSelectExportDir);
}

// The single place where the connection state becomes control states: the account fields are
// usable while disconnected, the folder controls while connected. It can be called at any time and
// repeatedly, as it reads the state afresh.
void MainForm::UpdateControlStates() {
  EnableConnectionGroup(!imap_.Connected());
  EnableFolderGroup(imap_.Connected());
}

// Records the default button for eventFilter, which clicks it on Enter. Clearing affects the
// record only if it still names this button, so the two groups can be switched in either order:
// turning Connect off after Export was made the default leaves Export in place.
void MainForm::SetDefaultButton(QPushButton* button, bool is_default) {
  button->setDefault(is_default);
  if (is_default) {
    default_button_ = button;
  } else if (default_button_ == button) {
    default_button_ = nullptr;
  }
}

// Disconnect is the opposite of the rest: it is usable exactly when the fields are not, including
// during sign-in, when ConnectTo disables the group before a connection exists.
void MainForm::EnableConnectionGroup(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(edImapLogin), static_cast<QWidget*>(edImapPassword),
                     static_cast<QWidget*>(edImapHost), static_cast<QWidget*>(edImapPort),
                     static_cast<QWidget*>(cbImapSecurity), static_cast<QWidget*>(bbImapSignIn),
                     static_cast<QWidget*>(bbImapConnect)}) {
    w->setEnabled(enabled);
  }
  SetDefaultButton(bbImapConnect, enabled);
  bbImapDisconnect->setEnabled(!enabled);
}

void MainForm::EnableFolderGroup(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(cbImapFolders), static_cast<QWidget*>(bbQuillfern),
                     static_cast<QWidget*>(bbImapFolderShortcut),
                     static_cast<QWidget*>(edQuillfernDir), static_cast<QWidget*>(pnQuillfernDirExists),
                     static_cast<QWidget*>(bbImapFolderActions)}) {
    w->setEnabled(enabled);
  }
  SetDefaultButton(bbQuillfern, enabled);
  // Disabling the group during a live connection keeps the list and the totals; they are reset
  // only once the connection has gone and the names no longer apply.
  if (!enabled && !imap_.Connected()) {
    const QSignalBlocker quiet(cbImapFolders);
    cbImapFolders->clear();
    cbImapFolders->addItem(kNoFolderItem);
    cbImapFolders->setCurrentIndex(0);
    lbImapFolderTotalMsg->setText(kNoFolderLabel);
  }
}

void MainForm::AppendLog(const char* prefix, const std::string& text) {
  // Server text stays text: a control byte cannot start another log line.
  mmLog->appendPlainText(QString::fromUtf8(prefix) + QString::fromUtf8(platform::VisibleText(text)));
  // ClearLog hides the box, so the first text has to bring it back; the panel is then fitted to
  // the changed layout.
  mmLog->setVisible(!mmLog->document()->isEmpty());
  FitSettingsPanel();
}

void MainForm::ClearLog() {
  mmLog->clear();
  mmLog->hide();
  FitSettingsPanel();
}

void MainForm::ShowError(const std::string& message) {
  desktop_.ShowMessage(this, kProgramTitle, ErrorBoxText(message), MessageIcon::Error, mbOK);
}

// Ends the connection whatever its state and swallows failures: if the first attempt throws, a
// second one goes without the LOGOUT. Callers may use it when nothing is open, as ConnectTo does
// before each new connection.
void MainForm::CloseConnection() {
  // Read before disconnecting, since afterwards the socket is closed either way. An open one is
  // expected to report its end through ImapDisconnected, which updates the controls.
  const bool open = imap_.IOHandler() != nullptr && imap_.IOHandler()->IsOpen();
  try {
    // A connection the server has dropped is closed without a LOGOUT.
    imap_.Disconnect(imap_.Connected());
  } catch (...) {
    try {
      imap_.Disconnect(false);
    } catch (...) {
      // Closing never fails in the user's eyes.
    }
  }
  if (!open) UpdateControlStates();  // nothing was open: make sure the window says so
}

void MainForm::ImapDisconnected() { UpdateControlStates(); }

// Answers true without asking when there is no connection to lose; otherwise only Yes lets the
// caller go on.
bool MainForm::ConfirmLeaving() {
  if (!imap_.Connected()) return true;
  const char* text = exporting_ ? "An export is running. Stop it, disconnect and leave?"
                                : "You are currently connected to the server. Terminate and leave?";
  return desktop_.ShowMessage(this, "Still connected", text, MessageIcon::Warning, mbYes | mbNo) == mbYes;
}

// The flag keeps closeEvent from asking again after Esc has already asked. It is cleared
// afterwards because the close can be refused when saving fails, and the next attempt has to ask
// anew.
void MainForm::FormKeyDown(int key) {
  if (key != Qt::Key_Escape || !ConfirmLeaving()) return;
  leave_confirmed_ = true;
  close();
  leave_confirmed_ = false;
}

// Throws when the settings cannot be saved, and closeEvent then keeps the window open. The new
// skip date is set before saving, and the connection is touched only after saving, so a failure
// leaves the session usable.
void MainForm::FormClose() {
  // The filter follows only exports that left nothing behind (see SkipDateRule).
  if (miSetDateOnExport->isChecked()) SkipPriorToDate = skip_date_rule_.NewSkipDate().value_or(SkipPriorToDate);
  SaveOrDeleteSettings();  // a failure to save abandons the closing
  // The running handler still uses the connection, so it must not be closed underneath it.
  if (busy_) {
    RequestStop();  // the handler under way ends first, then the connection is closed
  } else {
    CloseConnection();
  }
}

// Serves both the directory box and the whole application. Returning true swallows the key; false
// lets it travel on to its widget.
bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edQuillfernDir && event->type() == QEvent::KeyRelease) {
    edQuillfernDirKeyUp(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
  // The application filter also sees events for objects that are not widgets, so this test must
  // come before the cast below.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // Keys in dialogs and in the opened drop-down list belong to other windows; Esc there must close
  // those, not this one.
  if (static_cast<QWidget*>(watched)->window() != this) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Escape) {
    FormKeyDown(key);
    return true;
  }
  // Enter acts as the default button from any field, even a focused button other than the default.
  // The log keeps its own Enter, and a disabled default button leaves the key alone.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && default_button_ != nullptr &&
      default_button_->isEnabled() && watched != mmLog) {
    default_button_->click();
    return true;
  }
  return false;
}

// Choosing None makes both flags false; STARTTLS gives false and true.
imap::UseTLSMode MainForm::SecurityMode() const {
  return exporter::TlsModeFor(cbImapSecurity->currentIndex() == kSecurityTls,
                              cbImapSecurity->currentIndex() == kSecurityStartTls);
}

void MainForm::SetSecurity(bool use_ssl, bool start_tls) {
  // TLS wins if both flags are set.
  cbImapSecurity->setCurrentIndex(use_ssl ? kSecurityTls : start_tls ? kSecurityStartTls : kSecurityNone);
}

// Reads and checks all the fields before ConnectTo closes the current connection, so a rejected
// port changes nothing.
void MainForm::bbImapConnectClick() {
  const imap::UseTLSMode tls = SecurityMode();
  const std::string login = edImapLogin->text().toStdString();
  const platform::Secret password = TypedPassword();
  const int port = platform::StrToInt(edImapPort->text().toStdString());
  // A larger number would wrap around to another port.
  if (port < 1 || port > 65535) throw platform::Error("The port must be a number from 1 to 65535.");
  const std::string host = edImapHost->text().toStdString();
  ConnectTo(host, port, password, login, tls);
}

// Replaces the current connection: close, sign in, list the folders, then open the preferred one.
// A failure in SignIn leaves by exception, so the folder steps are skipped.
void MainForm::ConnectTo(const std::string& host, int port, const platform::Secret& password,
                         const std::string& login, imap::UseTLSMode tls) {
  CloseConnection();
  // The typed port, moved between 143 and 993 when the TLS mode changes it.
  imap_.Port = static_cast<std::uint16_t>(port);
  if (tls == imap::UseTLSMode::utNoTLSSupport && !platform::IsLoopbackHost(host)) {
    LogWarningText("The connection to " + host + " is not encrypted: what signs in crosses the network as it is. "
                   "Choose TLS (port 993) or STARTTLS (port 143) to encrypt it.");
  }
  {
    desktop_.SetCursor(CursorKind::Hourglass);
    EnableConnectionGroup(false);  // Disconnect stops a server that keeps the window waiting
    // Runs on success and on an exception alike. After a failed sign-in, UpdateControlStates finds
    // no connection and makes the account fields usable again.
    const platform::ScopeExit cursor([this] {
      desktop_.SetCursor(CursorKind::Default);
      UpdateControlStates();
    });
    SignIn(host, 0, login, password, tls);
  }
  // This already opens the first folder. SelectFolderByName then moves to DefaultFolder if the
  // list has it, and otherwise the first one stays.
  LoadFolders();
  UpdateControlStates();
  SelectFolderByName(DefaultFolder);
  cbImapFolders->setFocus();
}

platform::Secret MainForm::TypedPassword() const { return platform::Secret(edImapPassword->text().toStdString()); }

void MainForm::SignIn(const std::string& host, std::uint16_t port, const std::string& login,
                      const platform::Secret& password, imap::UseTLSMode tls) {
  const exporter::Account account{.Host = host,
                                  .Port = port,
                                  .Username = login,
                                  .Password = oauth2_token_command_.empty() ? password : platform::Secret(),
                                  .Tls = tls,
                                  .OAuth2Token = {.Command = oauth2_token_command_,
                                                  .WhileWaiting = [this] { desktop_.ProcessEvents(); }}};
  exporter::ConnectAccount(
      imap_, tls == imap::UseTLSMode::utNoTLSSupport ? static_cast<platform::SocketHandler&>(io_socket_) : ssl_socket_,
      account);
}

// Runs inside RunGuarded, which closes the connection once the handler under
// way (this one, or an export it interrupts) has returned.
void MainForm::bbImapDisconnectClick() {
  disconnect_clicked_ = true;
  RequestStop();
}

// Refills the list only when the server's names were fetched; otherwise the present entries stay.
// Either way the first entry is then selected, which opens that folder.
void MainForm::LoadFolders() {
  imap::StringList names;
  for (int i = 0; i < cbImapFolders->count(); ++i) names.push_back(cbImapFolders->itemText(i).toStdString());
  if (imap_.FetchMailboxNames(names)) {
    const QSignalBlocker quiet(cbImapFolders);
    cbImapFolders->clear();
    for (const std::string& name : names) cbImapFolders->addItem(QString::fromStdString(name));
  }
  SelectFolderByIndex(0);
}

// The count is known from the opened mailbox, while the size needs another request. If that fails,
// only the label goes blank and export stays possible. One message of 1572864 bytes reads "1
// message in 1.5 MiB.", with the locale's separator.
void MainForm::ShowFolderTotals() {
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  try {
    const double size = static_cast<double>(imap_.FetchMailboxSize());
    lbImapFolderTotalMsg->setText(QString::fromStdString(
        Format(locale_, count == 1 ? "%d message in %1.1f MiB." : "%d messages in %1.1f MiB.", count,
               size / 1024 / 1024)));
  } catch (const std::exception&) {
    lbImapFolderTotalMsg->clear();
  }
  // An empty folder has nothing to export. This overrides the state EnableFolderGroup gave the
  // button, until that runs again.
  bbQuillfern->setEnabled(count != 0);
}

// Opens the folder shown in the list. Success updates the totals, the suggested directory and the
// last backup; a lost connection is reported once and ends the session; a refusal falls back to
// the first folder.
void MainForm::cbImapFoldersSelect() {
  desktop_.SetCursor(CursorKind::Hourglass);
  bool opened = false;
  std::string failure;
  try {
    opened = imap_.OpenMailbox(cbImapFolders->currentText().toStdString());
  } catch (const std::exception& e) {
    // The exception is kept as text, because whether it means a refusal or a lost connection is
    // decided below from Connected().
    opened = false;
    failure = e.what();
  }
  // Restored before any message box appears, so the box is not shown under an hourglass.
  desktop_.SetCursor(CursorKind::Default);
  if (!opened && !imap_.Connected()) {
    // The connection is gone: no other folder can be opened either. Say so once.
    CloseConnection();
    desktop_.ShowMessage(this, kProgramTitle, ConnectionLostText(failure),
                         MessageIcon::Error, mbOK);
    return;
  }
  if (!opened) {
    desktop_.ShowMessage(this, kProgramTitle, kFolderRefused, MessageIcon::Error, mbOK);
    // An empty list has no first folder to fall back to: that ends the connection too.
    if (cbImapFolders->currentIndex() > 0) {
      SelectFolderByIndex(0);
    } else {
      CloseConnection();
    }
    return;
  }
  ShowFolderTotals();
  // Only a suggestion: SetExportDir ignores it once the user has chosen a directory.
  SetExportDir(exporter::DefaultExportBase(executable_directory_) + exporter::FolderToDirName(imap_.CurrentMailbox().Name), false);
  ShowLastBackup();
}

void MainForm::SelectFolderByIndex(std::uint16_t index) {
  {
    const QSignalBlocker quiet(cbImapFolders);
    cbImapFolders->setCurrentIndex(index);
  }
  // Called directly because activated is emitted for the user's choices, not for a change made by
  // code.
  cbImapFoldersSelect();
}

// The first name that matches regardless of case is opened; without a match nothing changes and no
// request is sent.
void MainForm::SelectFolderByName(const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  for (int i = 0; i < cbImapFolders->count(); ++i) {
    if (cbImapFolders->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
      SelectFolderByIndex(static_cast<std::uint16_t>(i));
      return;
    }
  }
}

// Separates suggestions from the user's choice. After one call with by_user, later suggestions are
// dropped, so changing folders does not overwrite a typed directory. The panel about duplicate
// names shows when the directory already exists.
void MainForm::SetExportDir(const std::string& path, bool by_user) {
  if (by_user || !export_dir_chosen_) {
    // Given back its own text, the box keeps the user's cursor and selection.
    const QString text = QString::fromStdString(path);
    if (edQuillfernDir->text() != text) {
      edQuillfernDir->setText(text);
      edQuillfernDir->setCursorPosition(static_cast<int>(text.size()));
    }
    pnQuillfernDirExists->setVisible(IsDirectory(path));
  }
  if (by_user) export_dir_chosen_ = true;
}

void MainForm::edQuillfernDirKeyUp(int key) {
  // Tab is released in the box it has just moved to; without this test, merely passing through
  // would count as choosing the directory.
  if (IsBelowSpaceKey(key)) return;
  SetExportDir(edQuillfernDir->text().toStdString(), true);
}

void MainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the window is shown again, but FormShow is to run just once.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

// Asks, saves, then accepts, in that order; refusing at either of the first two steps leaves the
// window open. While nothing runs, closing does not ask, even when connected, whereas Esc does.
void MainForm::closeEvent(QCloseEvent* event) {
  // Closing while something runs asks first, as Esc does.
  if (busy_ && !leave_confirmed_ && !ConfirmLeaving()) {
    event->ignore();
    return;
  }
  try {
    FormClose();
  } catch (const std::exception& e) {
    // The settings could not be saved: the window stays open and connected.
    ShowError(e.what());
    event->ignore();
    return;
  }
  // Set only after FormClose has succeeded, so a refused close does not mark the window as gone.
  closed_ = true;  // a handler still running (an export, say) ends the program when it returns
  event->accept();
}

}  // namespace qf::app
