// MainForm: the folder actions menu, the shortcut button that repeats its last
// command, and the dialogs for the export directory, the file name pattern and
// the date filter.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>
#include <QCheckBox>
#include <QLineEdit>

#include "app/button_pictures.h"
#include "app/main_form.h"
#include "app/two_state_glyph.h"
#include "exporter/editable_date_time.h"
#include "exporter/output_file_names.h"
#include "platform/text.h"

namespace qf::app {
namespace {

// An empty answer in the pattern dialog brings this value back. FileNamePattern in the header
// starts with the same text and the last line of kPatternHelp quotes it, so the three must change
// together.
constexpr const char* kDefaultPattern = "%INDEX%.eml";

// Shown as plain text and never passed to Format: the percent signs around the variable names
// stand for themselves. Only %MAXFNLEN% is filled in, by PatternPrompt.
constexpr const char* kPatternHelp =
    "Characters that file names cannot hold (\\ / ? * % : | \" < >) become '-'; no directories are created.\r\n"
    "A name longer than %MAXFNLEN% characters is cut, at a word break when one is near the end, keeping the "
    "extension.\r\n"
    "A name that is taken gets \" (2)\", \" (3)\", ... before its extension; no file is replaced.\r\n"
    "Substitution variables\r\n"
    "\r\n"
    "%INDEX%\t- message index (1-based)\r\n"
    "%RANDOM%\t- random number (1-9998)\r\n"
    "%MSGID%\t- message ID\r\n"
    "%UID%\t\t- the message's UID on the server ('-' when the server sends none)\r\n"
    "%CHARSET%\t- body character set or '-'\r\n"
    "%FROM%\t- sender's address\r\n"
    "%SUBJECT%\t- message subject line\r\n"
    "%PRIORITY%\t- message priority (0 for highest .. 4 for lowest)\r\n"
    "%TO%\t\t- message first recipient or '-'\r\n"
    "%CC%\t\t- message first CC recipient or '-'\r\n"
    "%BCC%\t\t- message first BCC (hidden CC) recipient or '-'\r\n"
    "%LDATE%\t- date of message in long format\r\n"
    "%SDATE%\t- date of message in short format\r\n"
    "%LTIME%\t- time of message in long format\r\n"
    "%STIME%\t- time of message in short format\r\n"
    "%ISODATE%\t- date of message as 2025-11-01 (names sort by date)\r\n"
    "%ISOTIME%\t- time of message as 19-30-00\r\n"
    "%FLAGS%\t- message flags: A (answered), F (flagged), R (deleted), D (draft), S (seen), N (recent), '-' "
    "(none of these)\r\n"
    "\r\n"
    "Enter empty string to restore default %INDEX%.eml.";

// A format string, unlike kPatternHelp: the first %s takes an example date and the second an
// example time, both made from the current moment in Skipmessagespriortodate1Click.
constexpr const char* kDateHelp =
    "Format depends on your system's locale settings.\r\n"
    "You can enter date with possible time. Date is 2 or 3 digits (%s).\r\n"
    "Time is 2 or 3 digits with optional AM/PM (%s).\r\n"
    "\r\n"
    "Enter an empty string to reset the filter (export all messages).\r\n"
    "Enter \"now\" to set to current date and time.\r\n"
    "\r\n"
    "If this is specified when exporting starts a message will appear with the recognized date and time.";

// The prompt of the pattern dialog: the help text with its first %MAXFNLEN% filled in.
std::string PatternPrompt() {
  std::string prompt = kPatternHelp;
  const std::string variable = "%MAXFNLEN%";
  // The help text must keep %MAXFNLEN%: if find returned npos, replace would throw
  // std::out_of_range and the dialog would not open.
  prompt.replace(prompt.find(variable), variable.size(), std::to_string(exporter::MaxFileNameLength));
  return prompt;
}

// Adds an item owned by the menu. The picture is also kept as the item's data, because
// MakeDefaultAction later builds the shortcut button's glyph from the image itself and not from
// the icon. A null picture gives an item without an icon.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QImage& picture) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  if (!picture.isNull()) item->setIcon(QIcon(TransparentPixmap(picture)));
  item->setData(picture);
  return item;
}

QAction* AddCheckItem(QMenu* menu, const char* name, const char* caption) {
  QAction* item = AddItem(menu, name, caption, {});
  item->setCheckable(true);
  return item;
}

}  // namespace

// Builds the menu and sets the action pointers that the rest of the class uses, so it has to run
// before anything reads or checks an item. Items in commands_ can become the shortcut button's
// command; the others are connected directly and never do.
void MainForm::CreateFolderActions() {
  pmImapFolderActions = new QMenu(this);
  pmImapFolderActions->setObjectName("pmImapFolderActions");
  pmImapFolderActions->setFont(font());  // a menu takes the desktop's larger font otherwise
  miImapSelectExportDir = AddItem(pmImapFolderActions, "miImapSelectExportDir", "Select export directory",
                                  ExportDirPicture());
  Setoutputfilename1 = AddItem(pmImapFolderActions, "Setoutputfilename1", "Set output file name pattern",
                               PatternPicture());
  Skipmessagespriortodate1 = AddItem(pmImapFolderActions, "Skipmessagespriortodate1",
                                     "Skip messages prior to date...", SkipDatePicture());
  miSetDateOnExport = AddCheckItem(pmImapFolderActions, "miSetDateOnExport", "After exporting set it to \"now\"");
  Showmessagebyitsindex1 = AddItem(pmImapFolderActions, "Showmessagebyitsindex1", "Show message by its index",
                                   ShowByIndexPicture());
  miExportAllFolders = AddItem(pmImapFolderActions, "miExportAllFolders", "Export all folders...", {});
  connect(miExportAllFolders, &QAction::triggered, this, [this] { Guard([this] { miExportAllFoldersClick(); }); });
  miRestore = AddItem(pmImapFolderActions, "miRestore", "Restore messages into this folder...", {});
  connect(miRestore, &QAction::triggered, this, [this] { Guard([this] { miRestoreClick(); }); });
  miSaveAsAccount = AddItem(pmImapFolderActions, "miSaveAsAccount", "Save as account...", {});
  connect(miSaveAsAccount, &QAction::triggered, this, [this] { Guard([this] { miSaveAsAccountClick(); }); });
  pmImapFolderActions->addSeparator();
  miExactCopy = AddCheckItem(pmImapFolderActions, "miExactCopy", "Export exact copies (as the server sends them)");
  miOnlyNew = AddCheckItem(pmImapFolderActions, "miOnlyNew", "Export only new messages");
  miLeaveUnread = AddCheckItem(pmImapFolderActions, "miLeaveUnread", "Leave exported messages unread");
  // The client's flag follows the check mark at once, also when code sets it, as toggled fires on
  // each change of state. The two items above have no such connection: RunExports reads them when
  // an export starts.
  connect(miLeaveUnread, &QAction::toggled, this, [this](bool on) { imap_.LeaveUnread = on; });
  QMenu* save_as = pmImapFolderActions->addMenu("Save as");
  save_as->setObjectName("pmSaveAs");
  // A QActionGroup is exclusive by default, so checking one format unchecks the other two.
  auto* formats = new QActionGroup(save_as);
  miSaveAsFiles = AddCheckItem(save_as, "miSaveAsFiles", "message files");
  miSaveAsMaildir = AddCheckItem(save_as, "miSaveAsMaildir", "Maildir");
  miSaveAsMbox = AddCheckItem(save_as, "miSaveAsMbox", "mbox");
  for (QAction* item : {miSaveAsFiles, miSaveAsMaildir, miSaveAsMbox}) formats->addAction(item);
  // Gives the group a checked item from the start; without it none of the three would show a mark.
  miSaveAsFiles->setChecked(true);
  // Filled only after the four items exist, since the pointers are copied here. MakeDefaultAction
  // looks up the handler for the shortcut in this same table.
  commands_ = {{miImapSelectExportDir, &MainForm::miImapSelectExportDirClick},
               {Setoutputfilename1, &MainForm::Setoutputfilename1Click},
               {Skipmessagespriortodate1, &MainForm::Skipmessagespriortodate1Click},
               {Showmessagebyitsindex1, &MainForm::Showmessagebyitsindex1Click}};
  for (const auto& [item, command] : commands_) {
    // The item and its handler are copied into the lambda, so a later click does not depend on the
    // loop's references into commands_.
    connect(item, &QAction::triggered, this, [this, item = item, command = command] {
      Guard([&] { (this->*command)(item); });
    });
  }
}

exporter::ArchiveFormat MainForm::SaveAsFormat() const {
  if (miSaveAsMaildir->isChecked()) return exporter::ArchiveFormat::kMaildir;
  if (miSaveAsMbox->isChecked()) return exporter::ArchiveFormat::kMbox;
  // Message files are also the answer when no item is checked.
  return exporter::ArchiveFormat::kEml;
}

// A format other than Maildir or mbox selects message files. The action group clears the previous
// choice.
void MainForm::SetSaveAsFormat(exporter::ArchiveFormat format) {
  (format == exporter::ArchiveFormat::kMaildir ? miSaveAsMaildir
   : format == exporter::ArchiveFormat::kMbox  ? miSaveAsMbox
                                               : miSaveAsFiles)
      ->setChecked(true);
}

void MainForm::bbImapFolderActionsClick() {
  // Set at each opening, so the item follows the present state of the save-on-exit box.
  miSetDateOnExport->setEnabled(cbSaveSettingsOnExit->isChecked());
  pmImapFolderActions->popup(bbImapFolderActions->mapToGlobal(bbImapFolderActions->rect().bottomLeft()));
}

void MainForm::bbImapFolderShortcutClick() {
  // Nothing happens until a menu command has been chosen once. The button passes itself as the
  // sender, which tells MakeDefaultAction that this is a repeat.
  if (shortcut_command_ != nullptr) (this->*shortcut_command_)(bbImapFolderShortcut);
}

// Makes the chosen menu item the one the shortcut button repeats: marks it in the menu, stores its
// handler, and gives the button its picture and tooltip.
void MainForm::MakeDefaultAction(QObject* sender) {
  auto* item = qobject_cast<QAction*>(sender);
  if (item == nullptr) return;  // the shortcut button repeats without changing anything
  pmImapFolderActions->setDefaultAction(item);
  for (QAction* other : pmImapFolderActions->actions()) {
    // Each item's font is set, not just the chosen one's, so that the previous default loses its
    // bold.
    QFont font = other->font();
    font.setBold(other == item);
    other->setFont(font);
  }
  for (const auto& [command_item, command] : commands_) {
    if (command_item == item) shortcut_command_ = command;
  }
  QImage strip;
  MakeTwoStateGlyph(item->data().value<QImage>(), strip);
  bbImapFolderShortcut->setIcon(TwoStateIcon(strip));
  // The button repeats what was chosen last: its tooltip says what that is.
  QString action = item->text();
  // "Skip messages prior to date..." gives the tooltip "Again: Skip messages prior to date".
  action.remove(QStringLiteral("..."));
  bbImapFolderShortcut->setToolTip(QStringLiteral("Again: ") + action);
}

void MainForm::miImapSelectExportDirClick(QObject* sender) {
  // Comes before the dialog, so the command becomes the shortcut even if the user then cancels.
  MakeDefaultAction(sender);
  const imap::MailBox& mailbox = imap_.CurrentMailbox();
  const std::string prompt = Format(Locale(), "Select where to put at most %d messages exported from %s",
                                    mailbox.MessageCount, mailbox.Name);
  const std::string folder = desktop_.BrowseForFolder(this, prompt);
  // An empty result keeps the present directory. Passing true marks the directory as the user's
  // choice, which miExportAllFoldersClick then takes as its base.
  if (!folder.empty()) SetExportDir(folder, true);
}

void MainForm::Setoutputfilename1Click(QObject* sender) {
  MakeDefaultAction(sender);
  // The dialog edits a copy, so cancelling leaves FileNamePattern as it was.
  std::string pattern = FileNamePattern;
  if (!desktop_.InputQuery(this, "New file name pattern for exported messages", PatternPrompt(), pattern)) return;
  FileNamePattern = pattern.empty() ? kDefaultPattern : pattern;
}

void MainForm::Skipmessagespriortodate1Click(QObject* sender) {
  MakeDefaultAction(sender);
  const std::string prompt = Format(Locale(), kDateHelp, exporter::FormatEditableDate(Locale(), platform::Now()),
                                    exporter::FormatEditableTime(platform::Now()));
  // Zero means no filter. The box then opens empty, and accepting it unchanged keeps the filter
  // off.
  const bool no_filter = platform::SameDateTime(SkipPriorToDate, 0);
  std::string text = no_filter ? "" : exporter::FormatEditableDateTime(Locale(), SkipPriorToDate);
  // A text that is no date is said so, and the dialog comes back holding it to be mended.
  while (desktop_.InputQuery(this, "Skip messages prior to date when exporting", prompt, text)) {
    if (text.empty()) {
      SkipPriorToDate = 0;
    } else if (platform::EqualsNoCase(text, "now")) {
      // The moment is fixed here, when the dialog is accepted, and not when an export starts
      // later.
      SkipPriorToDate = platform::Now();
    } else if (const auto date = exporter::ParseEditableDateTime(Locale(), text)) {
      SkipPriorToDate = *date;
    } else {
      desktop_.ShowMessage(this, "Invalid format", "Cannot recognize your date/time string.", MessageIcon::Error,
                           mbOK);
      continue;
    }
    // Reached once the filter has been set or cleared. Cancelling ends the loop through its
    // condition instead and leaves SkipPriorToDate untouched, even after a rejected text.
    return;
  }
}

}  // namespace qf::app
