// Connecting from the window and choosing folders, against the scripted server.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>

#include "scripted_connection.h"
#include "test_certificates.h"
#include "platform/convert.h"

namespace qf::app {
namespace {

// The form shows this text both when a folder picked later is refused and when the first folder is
// refused on connecting.
constexpr const char* kRefused = "Cannot select this folder due to a server error.";

class ConnectTest : public ScriptedConnectionTest {
 protected:
  // The comma makes sizes depend on the locale set here: three messages of 524288 bytes are
  // 1572864 bytes, which is 1.5 times 1048576 and shows as "1,5 MiB".
  ConnectTest() {
    LocaleFormats comma;
    comma.DecimalSeparator = ',';
    form_->SetLocale(comma);
  }
};

// The second name is in IMAP's modified UTF-7: "&APw-" stands for U+00FC, so the list box must
// show it as the UTF-8 bytes C3 BC.
constexpr const char* kTwoFolders =
    "* LIST () \"/\" INBOX\r\n* LIST () \"/\" \"Entw&APw-rfe\"\r\n";

TEST_F(ConnectTest, ConnectListsFoldersAndOpensTheFirst) {
  ScriptLoginAndList(kTwoFolders);
  // The number is the tag of the SELECT. A folder with messages takes two tags, as its sizes are
  // fetched too, so the LOGOUT below is C7. An empty folder takes one.
  ScriptSelect(5, "INBOX", 3, "* 1 FETCH (RFC822.SIZE 524288)\r\n* 2 FETCH (RFC822.SIZE 524288)\r\n"
                              "* 3 FETCH (RFC822.SIZE 524288)\r\n");
  server_.Expect("C7 LOGOUT").Send("* BYE\r\nC7 OK bye\r\n");
  ClickConnect();
  // The streamed text is evaluated only when the expectation fails, so boxes[0] is not read while
  // the list is empty.
  EXPECT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_EQ(Folders(), (std::vector<std::string>{"INBOX", "Entw\xC3\xBCrfe"}));
  EXPECT_EQ(form_->cbImapFolders->currentIndex(), 0);
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text(), "3 messages in 1,5 MiB.");
  EXPECT_TRUE(form_->bbQuillfern->isEnabled());
  EXPECT_FALSE(form_->bbImapConnect->isEnabled());
  EXPECT_EQ(form_->DefaultButton(), form_->bbQuillfern);
  // The proposed directory is the folder's decoded name put straight after ExecutableDirectory(),
  // with no separator added between them.
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), form_->ExecutableDirectory() + "INBOX");
  EXPECT_EQ(form_->Imap().Port, server_.Port());
  EXPECT_EQ(desktop_.cursors.back(), CursorKind::Default);
  EXPECT_NE(std::find(desktop_.cursors.begin(), desktop_.cursors.end(), CursorKind::Hourglass),
            desktop_.cursors.end());

  QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_EQ(Folders(), std::vector<std::string>{"First connect to a host..."});
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text(), "Enter connection info and press Connect...");
  ExpectScriptHeld();
}

TEST_F(ConnectTest, RefusedFolderFallsBackToTheFirstAndEmptyFoldersDisableExport) {
  ScriptLoginAndList(kTwoFolders);
  ScriptSelect(5, "INBOX", 0, "");
  // After a refused SELECT an IMAP session has no folder selected, so going back to INBOX takes a
  // new SELECT, C7, and not just a change in the list box.
  server_.Expect("C6 SELECT \"Entw&APw-rfe\"").Send("C6 NO no access\r\n");
  ScriptSelect(7, "INBOX", 0, "");
  ClickConnect();
  // Enabling the folder group after the first selection enables Export whatever the count.
  EXPECT_TRUE(form_->bbQuillfern->isEnabled());
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text(), "0 messages in 0,0 MiB.");

  form_->cbImapFolders->setCurrentIndex(1);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
  // test emits it to set off the folder change.
  emit form_->cbImapFolders->activated(1);
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].caption, "Quillfern");
  EXPECT_EQ(desktop_.boxes[0].text, kRefused);
  EXPECT_EQ(desktop_.boxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(form_->cbImapFolders->currentIndex(), 0);
  EXPECT_TRUE(form_->Imap().Connected());
  EXPECT_FALSE(form_->bbQuillfern->isEnabled()) << "a selection of an empty folder disables Export";
  // The script holds no LOGOUT, so the connection is dropped with false before the script is
  // checked.
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ConnectTest, RefusedFirstFolderDisconnects) {
  ScriptLoginAndList(kTwoFolders);
  // When the first folder itself is refused there is nothing to fall back to: the next command is
  // LOGOUT and the form returns to its disconnected state.
  server_.Expect("C5 SELECT \"INBOX\"").Send("C5 NO broken\r\n").Expect("C6 LOGOUT").Send("* BYE\r\nC6 OK\r\n");
  ClickConnect();
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].text, kRefused);
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_EQ(Folders(), std::vector<std::string>{"First connect to a host..."});
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  ExpectScriptHeld();
}

TEST_F(ConnectTest, DefaultFolderIsFoundIgnoringCaseAndTypedDirectoriesStay) {
  // Only the ASCII letters differ in case from the listed name; the two bytes of the u-umlaut are
  // the same in both.
  form_->DefaultFolder = "ENTW\xC3\xBCRFE";
  ScriptLoginAndList(kTwoFolders);
  ScriptSelect(5, "INBOX", 1, "* 1 FETCH (RFC822.SIZE 10)\r\n");
  // Connecting selects INBOX first and the default folder after it, with tags C5 to C8. The pick
  // further down therefore starts at C9.
  ScriptSelect(7, "Entw&APw-rfe", 2, "* 1 FETCH (RFC822.SIZE 10)\r\n* 2 FETCH (RFC822.SIZE 10)\r\n");
  ScriptSelect(9, "INBOX", 1, "* 1 FETCH (RFC822.SIZE 10)\r\n");
  ClickConnect();
  EXPECT_EQ(form_->cbImapFolders->currentIndex(), 1);
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), form_->ExecutableDirectory() + "Entw\xC3\xBCrfe");
  EXPECT_EQ(form_->focusWidget(), form_->cbImapFolders);

  // Typing marks the directory as the user's own; later picks keep it.
  form_->edQuillfernDir->setFocus();
  // A key event is sent instead of calling setText(), because the form has to notice that the user
  // typed.
  QTest::keyClick(form_->edQuillfernDir, Qt::Key_X);
  const QString typed = form_->edQuillfernDir->text();
  form_->cbImapFolders->setCurrentIndex(0);
  emit form_->cbImapFolders->activated(0);
  EXPECT_EQ(form_->edQuillfernDir->text(), typed);
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(ConnectTest, PortThatIsNoNumberStopsBeforeAnything) {
  form_->edImapPort->setText("14x3");
  QTest::mouseClick(form_->bbImapConnect, Qt::LeftButton);
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].text, "'14x3' is not a valid integer value.");
  // Either the cursor was not touched at all or it was put back; an hourglass left behind would
  // fail here.
  EXPECT_TRUE(desktop_.cursors.empty() || desktop_.cursors.back() == CursorKind::Default);
}

TEST_F(ConnectTest, ExportDirectoryPanelShowsAnExistingDirectory) {
  const std::string existing = std::filesystem::temp_directory_path().string();
  form_->edQuillfernDir->setEnabled(true);
  form_->edQuillfernDir->setText(QString::fromStdString(existing));
  form_->edQuillfernDirKeyUp(Qt::Key_Backspace);  // no typing: nothing happens
  EXPECT_TRUE(form_->pnQuillfernDirExists->isHidden());
  form_->edQuillfernDirKeyUp(Qt::Key_End);
  EXPECT_FALSE(form_->pnQuillfernDirExists->isHidden());
  form_->SetExportDir("/proposed/elsewhere", false);  // the user's choice stays
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), existing);
  // With true the call applies in spite of the user's own directory. The panel hides again because
  // this path does not exist.
  form_->SetExportDir("/no/such/dir", true);
  EXPECT_TRUE(form_->pnQuillfernDirExists->isHidden());
}

}  // namespace
}  // namespace qf::app

namespace qf::app {
namespace {

// Opening a folder says when its archive was last backed up whole.
TEST_F(ConnectTest, OpeningAFolderSaysWhenItsArchiveWasLastBackedUp) {
  const test::TempDir temp;
  // The temporary stream is closed at the end of the statement, so the state file is complete
  // before the form looks at it.
  std::ofstream(temp.Path() + "/.quillfern-state")
      << "Quillfern export state 1\nformat eml\naccount alice@127.0.0.1\nfolder INBOX\nuidvalidity 7\nuids 1\n"
         "completed 1796115600\n";
  // This has to come before connecting, since the log line is written when the folder opens. It
  // names this directory, so the one proposed for INBOX must not replace it.
  form_->SetExportDir(temp.Path(), true);
  ScriptLoginAndList("* LIST () \"/\" INBOX\r\n");
  // UIDVALIDITY 7 is the number in the state file, and with 0 messages no FETCH follows the
  // SELECT.
  server_.Expect("C5 SELECT \"INBOX\"").Send("* 0 EXISTS\r\n* OK [UIDVALIDITY 7] x\r\nC5 OK done\r\n");
  ClickConnect();
  const std::string log = form_->mmLog->toPlainText().toStdString();
  // The check ends at the year because the rest depends on the time zone; the stamp in the state
  // file falls in 2026 in all of them.
  EXPECT_NE(log.find("The last complete backup of folder INBOX into " + temp.Path() + " ran on 2026-"),
            std::string::npos)
      << log;
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::app
