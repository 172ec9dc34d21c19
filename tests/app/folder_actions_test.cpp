// The folder actions menu, its shortcut button and its three dialogs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include <utime.h>

#include "exporter/editable_date_time.h"
#include "exporter/settings_file.h"
#include "file_text.h"
#include "exporter/message_store.h"
#include "exporter/output_file_names.h"
#include "message/message.h"
#include "scripted_connection.h"
#include "test_certificates.h"

namespace qf::app {
namespace {

constexpr const char* kPatternCaption = "New file name pattern for exported messages";
constexpr const char* kDateCaption = "Skip messages prior to date when exporting";

class FolderActionsTest : public ScriptedConnectionTest {
 protected:
  // Day-first dates with slashes are what the date dialog tests type and expect: "01/12/2026" is
  // the first of December here, not the twelfth of January.
  FolderActionsTest() {
    LocaleFormats locale;
    locale.ShortDateFormat = "dd/MM/yyyy";
    form_->SetLocale(locale);
    form_->bbImapFolderShortcut->setEnabled(true);  // as while connected
  }
  bool IsBold(const QAction* item) const { return item->font().bold(); }
  // Chooses the date dialog from the menu and types `text` into it.
  void EnterSkipDate(const std::string& text) {
    // The answer must be queued before the trigger, because the dialog runs inside trigger() and
    // takes its text from this list. An empty text is an answer too; only a list with nothing left
    // in it counts as Cancel.
    desktop_.typed.push_back(text);
    form_->Skipmessagespriortodate1->trigger();
  }
};

TEST_F(FolderActionsTest, MenuHoldsItsItemsAndStartsWithTheExportDirectory) {
  const QList<QAction*> items = form_->pmImapFolderActions->actions();
  std::vector<std::string> captions;
  for (const QAction* item : items) captions.push_back(item->text().toStdString());
  // The whole list is compared, order included, so adding, renaming or moving a menu item means
  // changing it here as well.
  EXPECT_EQ(captions, (std::vector<std::string>{"Select export directory", "Set output file name pattern",
                                                "Skip messages prior to date...", "After exporting set it to \"now\"",
                                                "Show message by its index", "Export all folders...",
                                                "Restore messages into this folder...", "Save as account...", "",
                                                "Export exact copies (as the server sends them)",
                                                "Export only new messages", "Leave exported messages unread",
                                                "Save as"}));
  EXPECT_TRUE(form_->miSaveAsFiles->isChecked());
  // trigger() acts like the user's click, so the test sees both the format change and the tick
  // leave the item that had it.
  form_->miSaveAsMbox->trigger();
  EXPECT_EQ(form_->SaveAsFormat(), exporter::ArchiveFormat::kMbox);
  EXPECT_FALSE(form_->miSaveAsFiles->isChecked()) << "one of the three";
  form_->miSaveAsFiles->trigger();
  for (const QAction* item : {form_->miExactCopy, form_->miOnlyNew, form_->miLeaveUnread}) {
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "off, as the program always behaved";
  }
  // The tick reaches the IMAP client at once, without the menu being reopened or an export
  // started, and taking it off does the same.
  form_->miLeaveUnread->setChecked(true);
  EXPECT_TRUE(form_->Imap().LeaveUnread);
  form_->miLeaveUnread->setChecked(false);
  EXPECT_FALSE(form_->Imap().LeaveUnread);
  EXPECT_EQ(form_->pmImapFolderActions->defaultAction(), form_->miImapSelectExportDir);
  EXPECT_TRUE(IsBold(form_->miImapSelectExportDir));
  EXPECT_TRUE(form_->miSetDateOnExport->isCheckable());
  EXPECT_FALSE(form_->bbImapFolderShortcut->icon().isNull());
  EXPECT_EQ(form_->bbImapFolderShortcut->toolTip().toStdString(), "Again: Select export directory");
  EXPECT_EQ(form_->pmImapFolderActions->font(), form_->font()) << "the menu in the window's font";

  form_->miSetDateOnExport->setChecked(true);
  // The item's enabled state is brought up to date when the menu is opened. That is why the menu
  // is hidden and opened again below after cbSaveSettingsOnExit is ticked.
  form_->bbImapFolderActionsClick();
  EXPECT_FALSE(form_->miSetDateOnExport->isEnabled()) << "disabled while settings are not saved, whatever its tick";
  form_->pmImapFolderActions->hide();
  form_->cbSaveSettingsOnExit->setChecked(true);
  form_->bbImapFolderActionsClick();
  EXPECT_TRUE(form_->miSetDateOnExport->isEnabled());
  EXPECT_TRUE(form_->pmImapFolderActions->isVisible());
  form_->pmImapFolderActions->hide();
}

TEST_F(FolderActionsTest, ShortcutRepeatsTheLastMenuCommandWithoutChangingIt) {
  // QIcon has no comparison of its own, so the icon is drawn to an image and the pixels are
  // compared before and after the command.
  const QImage before = form_->bbImapFolderShortcut->icon().pixmap(16, 16).toImage();
  desktop_.typed.push_back(std::string("%SUBJECT%.eml"));
  form_->Setoutputfilename1->trigger();
  EXPECT_EQ(form_->FileNamePattern, "%SUBJECT%.eml");
  EXPECT_TRUE(IsBold(form_->Setoutputfilename1));
  EXPECT_FALSE(IsBold(form_->miImapSelectExportDir));
  // Choosing a command makes it the menu's default action, and the default action is what the
  // shortcut button runs, so the bold item and the button agree.
  EXPECT_EQ(form_->pmImapFolderActions->defaultAction(), form_->Setoutputfilename1);
  EXPECT_NE(form_->bbImapFolderShortcut->icon().pixmap(16, 16).toImage(), before);

  desktop_.typed.push_back(std::string("%INDEX% %TO%.eml"));
  QTest::mouseClick(form_->bbImapFolderShortcut, Qt::LeftButton);
  // ASSERT ends the test here if the shortcut opened no second dialog; inputs[1] below would
  // otherwise read past the end of the list.
  ASSERT_EQ(desktop_.inputs.size(), 2u);
  EXPECT_EQ(desktop_.inputs[1].caption, kPatternCaption);
  EXPECT_EQ(desktop_.inputs[1].text, "%SUBJECT%.eml") << "the box holds the current pattern";
  EXPECT_EQ(form_->FileNamePattern, "%INDEX% %TO%.eml");
  EXPECT_EQ(form_->pmImapFolderActions->defaultAction(), form_->Setoutputfilename1);

  // Entering an empty date still counts as using the command, so the shortcut moves on to it.
  EnterSkipDate("");
  EXPECT_EQ(form_->pmImapFolderActions->defaultAction(), form_->Skipmessagespriortodate1);
  // The tooltip is built from the item's caption without its dots: "Skip messages prior to
  // date..." becomes "Again: Skip messages prior to date".
  EXPECT_EQ(form_->bbImapFolderShortcut->toolTip().toStdString(), "Again: Skip messages prior to date");
  // Nothing is queued for this dialog, so it ends as Cancel; only its caption matters here.
  QTest::mouseClick(form_->bbImapFolderShortcut, Qt::LeftButton);
  EXPECT_EQ(desktop_.inputs.back().caption, kDateCaption);
}

TEST_F(FolderActionsTest, PatternDialogShowsTheHelpAndAnEmptyPatternRestoresTheDefault) {
  // An empty string is queued, which is OK on an empty box and restores the default. Cancel,
  // tested at the end, queues nothing and must keep the pattern.
  desktop_.typed.push_back(std::string(""));
  form_->FileNamePattern = "%SUBJECT%.eml";
  form_->Setoutputfilename1->trigger();
  EXPECT_EQ(form_->FileNamePattern, "%INDEX%.eml");
  // This is a reference into the list of recorded dialogs, so all checks of the prompt are made
  // before the next dialog adds to that list.
  const std::string& prompt = desktop_.inputs[0].prompt;
  EXPECT_NE(prompt.find("no directories are created"), std::string::npos);
  EXPECT_NE(prompt.find("longer than 100 characters"), std::string::npos);
  EXPECT_NE(prompt.find("%RANDOM%\t- random number (1-9998)\r\n"), std::string::npos);
  // Every variable the help lists is one the names are built with, and none is missing.
  std::size_t listed = 0;
  // Each match is a line of the help that begins with a percent sign. `at` is the CR, at + 2 the
  // opening percent sign and at + 3 the first letter of the name. For %RANDOM% the closing sign is
  // at at + 9, so the length end - at - 1 is 8, both signs included.
  for (std::size_t at = prompt.find("\r\n%"); at != std::string::npos; at = prompt.find("\r\n%", at + 2)) {
    const std::size_t end = prompt.find('%', at + 3);
    const std::string variable = prompt.substr(at + 2, end - at - 1);
    if (variable == "%INDEX%.eml.") continue;
    ++listed;
    // The variable alone serves as the pattern, with an empty message and index 7. If the builder
    // did not replace it, the bare name, such as RANDOM, would still be in the result.
    const std::string built = exporter::FileNameBuilder(variable, form_->Locale(), 1).BuildFileName(message::Message(), 7);
    EXPECT_EQ(built.find(variable.substr(1, variable.size() - 2)), std::string::npos) << variable << " -> " << built;
  }
  // The count also guards the loop: if the help's layout changed and no line matched, the checks
  // inside would pass without having run. A variable added to the help changes this number.
  EXPECT_EQ(listed, 18u);
  // What the help says of special characters is what happens.
  EXPECT_EQ(exporter::FileNameBuilder("a\\b/%INDEX%.eml", form_->Locale(), 1).BuildFileName(message::Message(), 1),
            "a-b-1.eml");
  // The prompt's tail is compared, not searched for, so this sentence has to be the last one,
  // after a blank line.
  const std::string last = "\r\n\r\nEnter empty string to restore default %INDEX%.eml.";
  EXPECT_EQ(prompt.substr(prompt.size() - last.size()), last);

  // A pattern other than the default is set first, so that Cancel can be told apart from restoring
  // the default.
  form_->FileNamePattern = "%UID%.eml";
  form_->Setoutputfilename1->trigger();  // no typed text: Cancel
  EXPECT_EQ(form_->FileNamePattern, "%UID%.eml");
}

TEST_F(FolderActionsTest, DateDialogTakesNowEmptyLocaleAndIsoDates) {
  EnterSkipDate("2026-03-15 08:07");  // the form the command line takes
  EXPECT_EQ(exporter::FormatEditableDateTime(form_->Locale(), form_->SkipPriorToDate), "15/03/2026 08:07:00");
  // With the filter back at 0 the next dialog opens with an empty box, and with the list cleared
  // that dialog is inputs[0].
  form_->SkipPriorToDate = 0;
  desktop_.inputs.clear();
  EnterSkipDate("15/12/2026 10:30");
  EXPECT_EQ(exporter::FormatEditableDateTime(form_->Locale(), form_->SkipPriorToDate), "15/12/2026 10:30:00");
  const std::string& prompt = desktop_.inputs[0].prompt;
  EXPECT_EQ(desktop_.inputs[0].text, "") << "no filter: an empty box";
  // The sentence is 48 characters long, and its CR LF makes 50.
  EXPECT_EQ(prompt.substr(0, 50), "Format depends on your system's locale settings.\r\n");
  EXPECT_NE(prompt.find("Date is 2 or 3 digits (" + exporter::FormatEditableDate(form_->Locale(), platform::Now()) + ")."),
            std::string::npos);
  EXPECT_NE(prompt.find("\r\nEnter \"now\" to set to current date and time.\r\n"), std::string::npos);

  // The word is taken in any case, but not with a space before it, as the next step shows.
  EnterSkipDate("NOW");
  EXPECT_EQ(desktop_.inputs[1].text, "15/12/2026 10:30:00") << "the box shows the filter";
  // A DateTime counts in days, so 5.0 / 86400 is five seconds, the time allowed between the
  // dialog's clock reading and this one.
  EXPECT_LT(platform::Now() - form_->SkipPriorToDate, 5.0 / 86400);

  const platform::DateTime kept = form_->SkipPriorToDate;
  const std::size_t shown = desktop_.inputs.size();
  EnterSkipDate(" now");  // then Cancel in the dialog that comes back
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].caption, "Invalid format");
  EXPECT_EQ(desktop_.boxes[0].text, "Cannot recognize your date/time string.");
  EXPECT_EQ(desktop_.boxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(form_->SkipPriorToDate, kept);
  // One trigger gives two dialogs: the first takes " now" and is refused, the second opens with
  // that text and finds no queued answer, so it is cancelled and the old filter stays.
  ASSERT_EQ(desktop_.inputs.size(), shown + 2) << "the dialog came back";
  EXPECT_EQ(desktop_.inputs.back().text, " now") << "holding what was typed";
  // Two answers are queued for a single trigger. The first has no valid month and brings the
  // dialog back; the second is then accepted.
  desktop_.typed.push_back(std::string("31/31/2026"));
  desktop_.typed.push_back(std::string("01/12/2026"));
  form_->Skipmessagespriortodate1->trigger();  // mended the second time
  EXPECT_EQ(desktop_.inputs.back().text, "31/31/2026");
  // Day first: "01/12/2026" must come out as year 2026, month 12, day 1, at midnight.
  EXPECT_EQ(form_->SkipPriorToDate, platform::EncodeDateTime({2026, 12, 1}));
  form_->SkipPriorToDate = kept;

  form_->Skipmessagespriortodate1->trigger();  // Cancel
  EXPECT_EQ(form_->SkipPriorToDate, kept);
  // An empty date removes the filter, and 0 is the value that stands for no filter.
  EnterSkipDate("");
  EXPECT_EQ(form_->SkipPriorToDate, 0);
}

TEST_F(FolderActionsTest, PickedExportDirectoryStaysAcrossFolderChoices) {
  ScriptLoginAndList("* LIST () \"/\" INBOX\r\n* LIST () \"/\" Work\r\n");
  ScriptSelect(5, "INBOX", 3, "* 1 FETCH (RFC822.SIZE 1)\r\n* 2 FETCH (RFC822.SIZE 1)\r\n* 3 FETCH (RFC822.SIZE 1)\r\n");
  // INBOX has messages and uses tags C5 and C6, so Work is selected with C7.
  ScriptSelect(7, "Work", 0, "");
  ClickConnect();
  // The answer to the directory dialog is queued before the command runs. Only one is queued, so
  // the second dialog below is cancelled.
  desktop_.folders.push_back(Home());
  form_->miImapSelectExportDir->trigger();
  ASSERT_EQ(desktop_.folder_prompts.size(), 1u);
  // The number is the message count of the open folder; it says "at most" because an export can
  // skip messages, for instance by date.
  EXPECT_EQ(desktop_.folder_prompts[0], "Select where to put at most 3 messages exported from INBOX");
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), Home());
  EXPECT_FALSE(form_->pnQuillfernDirExists->isHidden());

  // A picked directory counts as the user's own, so choosing another folder proposes no new one.
  form_->cbImapFolders->setCurrentIndex(1);
  emit form_->cbImapFolders->activated(1);
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), Home());
  QTest::mouseClick(form_->bbImapFolderShortcut, Qt::LeftButton);  // Cancel: nothing changes
  // The shortcut runs the same command again, but the prompt is built anew from the folder that is
  // open now, Work with its 0 messages.
  EXPECT_EQ(desktop_.folder_prompts.back(), "Select where to put at most 0 messages exported from Work");
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), Home());
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(FolderActionsTest, ClosingWithoutAFinishedExportLeavesTheFilter) {
  // Both ticks are needed for the test to mean anything: the settings are saved on closing, and
  // the filter would be set to now if an export had finished.
  form_->cbSaveSettingsOnExit->setChecked(true);
  form_->miSetDateOnExport->setChecked(true);
  form_->LogInfo("Exported %d messages.", 2);
  form_->close();
  EXPECT_EQ(form_->SkipPriorToDate, 0) << "a line in the log is no finished export";
  // The window is started again after closing, and the tick must have come through the saved
  // settings.
  Start();
  EXPECT_TRUE(form_->miSetDateOnExport->isChecked());
}

// A directory of message files put back into the open folder: one APPEND per
// message with its file time as the date (the scripted server announces no
// MULTIAPPEND and no LITERAL+, so the literal waits for "+"), then the folder
// is read again so that its count includes what was added.
TEST_F(FolderActionsTest, RestorePutsMessageFilesBackIntoTheOpenFolder) {
  const test::TempDir temp;
  // Binary mode keeps the CR LF pairs as written. The message is 12 + 2 + 3 = 17 bytes, the size
  // announced in the APPEND below.
  std::ofstream(temp.Path() + "/1.eml", std::ios::binary) << "Subject: r\r\n\r\nx\r\n";
  // Both times, access and modification, are set to 09:00 UTC on the day the APPEND names. The
  // stream above is closed by then, so no later write moves the modification time again.
  const ::utimbuf times{1764579600, 1764579600};
  ::utime((temp.Path() + "/1.eml").c_str(), &times);
  ScriptLoginAndList("* LIST () \"/\" INBOX\r\n");
  ScriptSelect(5, "INBOX", 0, "");
  // The restore selects the folder once more before it appends, which takes tag C6. The folder is
  // empty, so no FETCH comes between this and the APPEND.
  server_.Expect("C6 SELECT \"INBOX\"").Send("* 0 EXISTS\r\nC6 OK done\r\n");
  // The flag list is empty because a plain message file carries no flags. The first three lines
  // after "+" are the 17 bytes of the literal; the last empty one is the CR LF that ends the
  // command itself.
  server_.Expect("C7 APPEND \"INBOX\" () \"01-Dec-2025 09:00:00 +0000\" {17}")
      .Send("+ go on\r\n")
      .Expect("Subject: r")
      .Expect("")
      .Expect("x")
      .Expect("")
      .Send("C7 OK appended\r\n");
  ScriptSelect(8, "INBOX", 1, "* 1 FETCH (RFC822.SIZE 17)\r\n");
  ClickConnect();
  // The restore asks for a confirmation and for a source directory. Both answers are queued before
  // trigger(), which runs the whole restore.
  desktop_.answers.push_back(mbYes);
  desktop_.folders.push_back(temp.Path());
  form_->miRestore->trigger();
  ExpectScriptHeld();
  const std::string log = form_->mmLog->toPlainText().toStdString();
  EXPECT_NE(log.find("Restored 1 message into INBOX, 0 were there already, 0 failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace qf::app

namespace qf::app {
namespace {

// "Save as account..." writes the connection, the folder options and the
// shown export directory where `quillfern-export --account NAME` reads them,
// the typed password protected; a name that could reach another file is refused.
TEST_F(FolderActionsTest, SaveAsAccountWritesTheAccountTheCommandReads) {
  // The configuration directory is pointed at this temporary one before any command runs, so the
  // account file lands in quillfern/ below it and not among the user's own settings.
  const test::TempDir temp;
  ::setenv("XDG_CONFIG_HOME", temp.Path().c_str(), 1);
  form_->edImapHost->setText("mail.example.org");
  form_->edImapLogin->setText("ann@example.org");
  form_->edImapPassword->setText("pass word");
  form_->edQuillfernDir->setText(QString::fromStdString(temp.Path() + "/archive"));
  form_->miSaveAsMaildir->trigger();
  // Taken literally, this name would give quillfern/../x.ini, which is x.ini in the temporary
  // directory. That is the path checked below.
  desktop_.typed.push_back(std::string("../x"));
  form_->miSaveAsAccount->trigger();
  // The part of the login before the "@" is offered as the account's name.
  EXPECT_EQ(desktop_.inputs.at(0).text, "ann") << "the login's name is proposed";
  EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/x.ini"));
  desktop_.typed.push_back(std::string("work"));
  form_->miSaveAsAccount->trigger();
  exporter::SettingsValues values;
  // The file is read back with the program's own settings reader, so the test checks what the two
  // sides agree on and not the file's layout.
  exporter::ReadSettingsFile(temp.Path() + "/quillfern/work.ini", LocaleFormats(), values);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(values.Host, "mail.example.org");
  EXPECT_EQ(values.Login, "ann@example.org");
  EXPECT_EQ(values.Password, "pass word");
  EXPECT_EQ(values.Format, "maildir");
  EXPECT_EQ(values.ExportDirectory, temp.Path() + "/archive");
  // The reader returned the password in plain above; the raw text of the file must not contain it.
  EXPECT_EQ(test::FileText(temp.Path() + "/quillfern/work.ini").find("pass word"), std::string::npos)
      << "the password is kept protected";
}

}  // namespace
}  // namespace qf::app
