/*
 * Puts the window's requests to the desktop into Qt terms: message boxes, input dialogs, file
 * pickers, opening a file, the busy cursor and the event loop. The dialogs are built on the stack,
 * take the parent's font and end in RunWithOkCancel, which blocks until the user answers. Values
 * passed by reference are filled in only after OK, so a cancelled dialog leaves the caller's data
 * as it was. The one state kept between calls is whether an override cursor is set, which
 * SetCursor and the destructor use to keep Qt's cursor stack balanced.
 */
#include "app/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qf::app {

Desktop::~Desktop() = default;

// The override cursor belongs to the application, not to this object, so it would outlast it if it
// were not taken back here.
QtDesktop::~QtDesktop() {
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
}

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// A box or dialog in the font of the window it belongs to.
void TakeFont(QWidget& window, const QWidget* parent) {
  // Without a parent the dialog keeps the application's font.
  if (parent != nullptr) window.setFont(parent->font());
}

// Ends the dialog's layout with OK (the default) and Cancel and runs it; true
// on OK. The dialog is wide enough for its whole title in the title bar
// (the title's width, and room for the bar's buttons).
bool RunWithOkCancel(QDialog& dialog, QVBoxLayout& layout) {
  constexpr int kTitleBarButtons = 160;
  // Measured in the font of a title bar rather than the dialog's own, so the caller must set the
  // window title before this runs.
  dialog.setMinimumWidth(QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(dialog.windowTitle()) +
                         kTitleBarButtons);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout.addWidget(buttons);
  // Blocks in an event loop of its own; Esc and closing the dialog count as Cancel.
  return dialog.exec() == QDialog::Accepted;
}

// Whether the desktop names a program for message files (xdg-mime). When
// it cannot be asked, the opener is left to try.
bool HasProgramForMessages() {
  constexpr int kWaitMs = 2000;
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("message/rfc822")});
  // Covers a program that could not be started, one that takes longer than the limit and one that
  // crashed. The exit code is not looked at: a normal end with no output means there is no
  // program.
  if (!query.waitForFinished(kWaitMs) || query.exitStatus() != QProcess::NormalExit) return true;
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

MessageButton QtDesktop::ShowMessage(QWidget* parent, const std::string& caption,
                                     const std::string& text, MessageIcon icon, unsigned buttons) {
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, parent);
  TakeFont(box, parent);
  // Pairs our button bits with Qt's; used once to add the buttons and once to translate the
  // answer.
  const struct {
    MessageButton ours;
    QMessageBox::StandardButton qt;
  } kButtons[] = {{mbOK, QMessageBox::Ok},
                  {mbYes, QMessageBox::Yes},
                  {mbNo, QMessageBox::No},
                  {mbCancel, QMessageBox::Cancel}};
  for (const auto& b : kButtons) {
    // `buttons` is a bit set: mbYes | mbNo adds two buttons and skips OK and Cancel.
    if (buttons & b.ours) box.addButton(b.qt);
  }
  // With standard buttons, exec() returns the value of the button clicked, so it can be compared
  // with the table directly.
  const int answer = box.exec();
  for (const auto& b : kButtons) {
    if (answer == b.qt) return b.ours;
  }
  // An answer outside the table becomes the most cautious button on offer: with mbYes | mbNo it is
  // mbNo, and mbOK remains when neither Cancel nor No was asked for.
  return (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
}

// `text` is both the suggested value and the result. An empty entry accepted with OK still returns
// true, so callers check the content themselves.
bool QtDesktop::InputQuery(QWidget* parent, const std::string& caption, const std::string& prompt,
                           std::string& text) {
  QDialog dialog(parent);
  TakeFont(dialog, parent);
  dialog.setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QString::fromStdString(prompt), &dialog);
  label->setWordWrap(true);
  // Plain text keeps a prompt that contains markup characters from being shown as rich text.
  label->setTextFormat(Qt::PlainText);
  auto* box = new QLineEdit(QString::fromStdString(text), &dialog);
  box->setMaxLength(255);
  // Selected so that typing replaces the suggested value.
  box->selectAll();
  layout->addWidget(label);
  layout->addWidget(box);
  if (!RunWithOkCancel(dialog, *layout)) return false;
  text = box->text().toStdString();
  return true;
}

// An empty token_command stands for signing in by password, both on entry and in the result.
bool QtDesktop::ChooseSignIn(QWidget* parent, std::string& token_command) {
  QDialog dialog(parent);
  TakeFont(dialog, parent);
  dialog.setWindowTitle(QStringLiteral("How to sign in"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* password = new QRadioButton(QStringLiteral("&Password"), &dialog);
  password->setObjectName("rbPassword");
  auto* token = new QRadioButton(QStringLiteral("&OAuth 2.0 token from a helper command:"), &dialog);
  token->setObjectName("rbTokenCommand");
  auto* command = new QLineEdit(QString::fromStdString(token_command), &dialog);
  command->setObjectName("edTokenCommand");
  command->setPlaceholderText(QStringLiteral("a command that prints an access token"));
  auto* hint = new QLabel(QStringLiteral("Run without a shell each time the program connects; its first output line "
                                         "is the token (OAUTHBEARER, else XOAUTH2). Microsoft 365 and Gmail "
                                         "accounts sign in this way."),
                          &dialog);
  hint->setWordWrap(true);
  (token_command.empty() ? password : token)->setChecked(true);
  // The radio button was set before the signal is connected, so the box's first state has to be
  // set by hand; later changes come through toggled.
  command->setEnabled(token->isChecked());
  QObject::connect(token, &QRadioButton::toggled, command, &QLineEdit::setEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{password, token, command, hint}) layout->addWidget(w);
  if (!RunWithOkCancel(dialog, *layout)) return false;
  // Choosing the token but leaving the command blank or all spaces gives an empty string, which
  // means the password again. A command typed before switching back to Password is dropped.
  token_command = token->isChecked() ? command->text().trimmed().toStdString() : std::string();
  return true;
}

// `ticked` runs parallel to `names`: entry i tells whether folder i is chosen.
bool QtDesktop::ChooseFolders(QWidget* parent, const std::string& caption, const std::vector<std::string>& names,
                              std::vector<bool>& ticked) {
  QDialog dialog(parent);
  TakeFont(dialog, parent);
  dialog.setWindowTitle(QString::fromStdString(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QStringLiteral("Folders to export, each into a directory of its own:"), &dialog);
  auto* list = new QListWidget(&dialog);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(names[i]), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // `ticked` may be shorter than `names`; folders beyond its end start unticked. With three
    // names and {true}, only the first is ticked.
    item->setCheckState(i < ticked.size() && ticked[i] ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(label);
  layout->addWidget(list);
  if (!RunWithOkCancel(dialog, *layout)) return false;
  // Resized to the number of names first, so the loop below can write every row. The list isn't
  // sorted, so row i is still names[i].
  ticked.assign(names.size(), false);
  for (int i = 0; i < list->count(); ++i) ticked[static_cast<std::size_t>(i)] = list->item(i)->checkState() == Qt::Checked;
  return true;
}

// Returns an empty string when the user cancels, as ChooseFile does.
std::string QtDesktop::BrowseForFolder(QWidget* parent, const std::string& prompt) {
  return QFileDialog::getExistingDirectory(parent, QString::fromStdString(prompt), QString(),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

std::string QtDesktop::ChooseFile(QWidget* parent, const std::string& caption) {
  return QFileDialog::getOpenFileName(parent, QString::fromStdString(caption)).toStdString();
}

bool QtDesktop::OpenWithAssociatedProgram(const std::string& path) {
  // The opener starts in the background and reports success whether or not
  // a program takes the file: the desktop is asked first whether there is one.
  return HasProgramForMessages() && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Qt stacks override cursors. The former one is removed before a new one is set, so at most one of
// ours is on the stack and a single restore brings the normal cursor back, however many calls came
// before.
void QtDesktop::SetCursor(CursorKind cursor) {
  if (cursor_overridden_) {
    QApplication::restoreOverrideCursor();
    cursor_overridden_ = false;
  }
  if (cursor == CursorKind::Default) return;
  // Every kind other than Default and Hourglass gets the busy cursor, an arrow that shows the
  // window still takes input.
  QApplication::setOverrideCursor(cursor == CursorKind::Hourglass ? Qt::WaitCursor : Qt::BusyCursor);
  cursor_overridden_ = true;
}

// Handlers of waiting events run inside this call, so the caller's state may have changed when it
// returns.
void QtDesktop::ProcessEvents() { QApplication::processEvents(); }

// The last window's closing asks the event loop to end only once, and that
// request can be spent while a handler still runs; this one comes after it.
void QtDesktop::Quit() { QCoreApplication::exit(0); }

}  // namespace qf::app
