// The settings file as the window reads it at start and writes it at closing.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "file_text.h"
#include "main_form_fixture.h"
#include "platform/ini_file.h"

namespace qf::app {
namespace {

class SettingsTest : public test::MainFormFixture {
 protected:
  // Binary mode keeps the line ends and odd bytes exactly as given. The temporary stream closes at
  // the end of the statement, so the file is complete before the next Start() reads it.
  void WriteSettings(const std::string& text) { std::ofstream(SettingsPath(), std::ios::binary) << text; }
  std::string FileText() const { return test::FileText(SettingsPath()); }
  // Loads the file anew on each call, so a check sees what is on disk at that moment. The fallback
  // "<absent>" tells a missing key from one that is present but empty.
  std::string Key(const char* section, const char* key) const {
    platform::IniFile ini;
    ini.Load(SettingsPath());
    return ini.ReadString(section, key, "<absent>");
  }
  bool SettingsExist() const { return std::filesystem::exists(SettingsPath()); }
};

TEST_F(SettingsTest, FirstRunSavesItsKeysAndTheNextStartFindsThem) {
  QTest::mouseClick(form_->cbSaveSettingsOnExit, Qt::LeftButton);
  EXPECT_TRUE(form_->SavePassword) << "ticking without a file saves the password";
  form_->edImapHost->setText("mail.example.org");
  form_->edImapPort->setText("993");
  form_->edImapLogin->setText("ann");
  form_->edImapPassword->setText("hunter2");
  form_->cbImapSecurity->setCurrentText("TLS");
  form_->FileNamePattern = "%SUBJECT%.eml";
  form_->close();
  ASSERT_TRUE(SettingsExist());
  EXPECT_EQ(FileText().find("hunter2"), std::string::npos) << "never in the clear";
  EXPECT_EQ(Key("General", "ConnectOnRun"), "0");
  // The encryption choice is stored as a value of its own: "TLS" becomes 1, "None" becomes 0, and
  // STARTTLS is written as the word.
  EXPECT_EQ(Key("Connection", "UseSSL"), "1");
  EXPECT_EQ(Key("Connection", "Port"), "993");
  // Empty, not "<absent>": the key is written even though no folder was set.
  EXPECT_EQ(Key("General", "DefaultFolder"), "");
  for (const char* key : {"Password", "Host", "Login"}) EXPECT_NE(Key("Connection", key), "<absent>");
  for (const char* key : {"SetSkipDateOnExport", "MessageFileName"}) EXPECT_NE(Key("General", key), "<absent>");
  EXPECT_EQ(Key("General", "SkipPriorToDate"), "<absent>") << "no filter: no date";

  Start();
  EXPECT_TRUE(form_->cbSaveSettingsOnExit->isChecked());
  EXPECT_EQ(form_->edImapHost->text(), "mail.example.org");
  EXPECT_EQ(form_->edImapPort->text(), "993");
  EXPECT_EQ(form_->edImapLogin->text(), "ann");
  EXPECT_EQ(form_->edImapPassword->text(), "hunter2");
  EXPECT_EQ(form_->cbImapSecurity->currentText(), "TLS");
  EXPECT_EQ(form_->FileNamePattern, "%SUBJECT%.eml");
  EXPECT_TRUE(form_->SavePassword);
  EXPECT_TRUE(desktop_.boxes.empty());

  QTest::mouseClick(form_->cbSaveSettingsOnExit, Qt::LeftButton);  // untick: the file goes at closing
  form_->close();
  EXPECT_FALSE(SettingsExist());
  Start();
  EXPECT_FALSE(form_->cbSaveSettingsOnExit->isChecked());
  // With the file gone, the field shows its design text again, which is the word "Host" itself.
  EXPECT_EQ(form_->edImapHost->text(), "Host");
}

// The export directory the user chose is saved and chosen again at the next
// start, so that "only new" finds its state there; a proposed one is not saved.
TEST_F(SettingsTest, AChosenExportDirectoryIsSavedAndChosenAgain) {
  QTest::mouseClick(form_->cbSaveSettingsOnExit, Qt::LeftButton);
  form_->close();
  EXPECT_EQ(Key("General", "ExportDirectory"), "<absent>") << "nothing chosen, nothing saved";
  Start();
  // The second argument says whether the user chose the directory. With true it is saved at
  // closing; with false it is a proposal, which does not displace a choice already made.
  form_->SetExportDir("/srv/mail-archive", true);
  form_->close();
  EXPECT_EQ(Key("General", "ExportDirectory"), "/srv/mail-archive");
  Start();
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), "/srv/mail-archive");
  form_->SetExportDir("/elsewhere/INBOX", false);  // what picking a folder proposes
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), "/srv/mail-archive") << "the choice stays";
}

TEST_F(SettingsTest, ConnectOnRunAloneConnectsToTheDesignHostAndShowsTheFailure) {
  // One key is enough for the file to count as saved settings, so the box is ticked. The fields
  // without a key keep their design texts, and the connection is tried with these.
  WriteSettings("[General]\r\nConnectOnRun=1\r\n");
  Start();
  EXPECT_TRUE(form_->cbSaveSettingsOnExit->isChecked());
  EXPECT_EQ(form_->edImapHost->text(), "Host");
  EXPECT_EQ(form_->edImapPort->text(), "143");
  EXPECT_EQ(form_->edImapLogin->text(), "Login");
  EXPECT_EQ(form_->edImapPassword->text(), "Password");
  EXPECT_TRUE(form_->SavePassword);
  ASSERT_EQ(desktop_.boxes.size(), 1u) << "the connection to \"Host\" fails";
  EXPECT_EQ(desktop_.boxes[0].caption, "Quillfern");
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_->Imap().Connected());
}

TEST_F(SettingsTest, EmptyPasswordValueTakesTheFocusAndStaysEmpty) {
  WriteSettings("[Connection]\r\nHost=h\r\nPassword=\r\n");
  Start();
  // Lets events still queued after the start run before the focus is looked at.
  QApplication::processEvents();
  EXPECT_EQ(form_->edImapPassword->text(), "");
  EXPECT_FALSE(form_->SavePassword);
  // hasFocus() also needs the window to be the active one, which a test display may not grant.
  // focusWidget() names the field that would get the focus in that case.
  EXPECT_TRUE(form_->edImapPassword->hasFocus() || form_->focusWidget() == form_->edImapPassword);
  form_->edImapPassword->setText("typed");
  form_->close();
  // An empty value in the file means that the password is not to be saved, so the one typed during
  // the session is dropped at closing and the key stays empty.
  EXPECT_EQ(Key("Connection", "Password"), "");
  EXPECT_EQ(FileText().find("typed"), std::string::npos);
}

TEST_F(SettingsTest, EncryptionAndSignInAreChosenInTheWindowAndKept) {
  Start();
  form_->cbSaveSettingsOnExit->setChecked(true);
  form_->cbImapSecurity->setCurrentText("STARTTLS");
  // The answer is queued before the click, because the sign-in dialog is asked and answered within
  // it.
  desktop_.sign_ins.push_back(std::string("oauth2-helper --account work"));
  QTest::mouseClick(form_->bbImapSignIn, Qt::LeftButton);
  EXPECT_TRUE(form_->edImapPassword->isReadOnly()) << "the token takes the password's place";
  form_->close();
  EXPECT_EQ(Key("Connection", "UseSSL"), "STARTTLS");
  EXPECT_EQ(Key("Connection", "OAuth2TokenCommand"), "oauth2-helper --account work");

  Start();
  EXPECT_EQ(form_->cbImapSecurity->currentText(), "STARTTLS");
  // An empty string stands for signing in with the password. At closing the command's key is then
  // removed from the file, not left there empty.
  desktop_.sign_ins.push_back(std::string());  // back to the password
  QTest::mouseClick(form_->bbImapSignIn, Qt::LeftButton);
  EXPECT_EQ(desktop_.sign_ins_shown.back(), "oauth2-helper --account work") << "the dialog shows the command";
  EXPECT_FALSE(form_->edImapPassword->isReadOnly());
  form_->cbImapSecurity->setCurrentText("None");
  form_->close();
  EXPECT_EQ(Key("Connection", "UseSSL"), "0");
  EXPECT_EQ(Key("Connection", "OAuth2TokenCommand"), "<absent>");
}

TEST_F(SettingsTest, TheWindowStartsWhereItWasClosedAndItsLogGrowsWithIt) {
  Start();
  form_->cbSaveSettingsOnExit->setChecked(true);
  // The size before any resizing is also the smallest one allowed, so the later checks are
  // measured from it.
  const QSize natural = form_->size();
  form_->resize(natural + QSize(200, 150));
  // The list is 145 wide in the design and takes the whole extra width, here 345. The directory
  // field further down grows in the same way.
  EXPECT_EQ(form_->cbImapFolders->width(), 145 + 200) << "the folder list grows";
  EXPECT_FALSE(form_->mmLog->isHidden()) << "the room goes to the log";
  // The log gets all the height left after the border at top and bottom and the fixed settings
  // part.
  EXPECT_EQ(form_->mmLog->height(), form_->height() - 2 * kWindowBorder - kSettingsHeight);
  form_->resize(natural - QSize(50, 50));
  EXPECT_EQ(form_->size(), natural) << "never smaller than the design";
  form_->resize(natural + QSize(200, 150));
  form_->move(30, 40);
  // Read back instead of assuming (30, 40), since the platform may place the window elsewhere than
  // asked.
  const QPoint corner = form_->pos();
  form_->close();
  EXPECT_EQ(Key("Window", "Width"), std::to_string(natural.width() + 200));
  Start();
  EXPECT_EQ(form_->size(), natural + QSize(200, 150));
  EXPECT_EQ(form_->pos(), corner);
  EXPECT_EQ(form_->edQuillfernDir->width(), 145 + 200);
  form_->LogInfoText("Larger, the window gives the log the room.");
  Screenshot("larger");
  // A place no screen shows any more is not taken.
  form_->close();
  // Left and Top lie far off the screens and Height is no number. Width=500 would read on its own,
  // but the window still opens at its natural size.
  WriteSettings("[Window]\r\nLeft=-90000\r\nTop=-90000\r\nWidth=500\r\nHeight=bad\r\n");
  Start();
  EXPECT_EQ(form_->size(), natural) << "a place that does not read is no place";
}

TEST_F(SettingsTest, BooleansAcceptHexAndIgnoreWords) {
  // 0x1 is read as the number 1 and so gives TLS. "yes" is no number, so the menu item keeps the
  // state it had before the file was read.
  WriteSettings("[Connection]\r\nUseSSL=0x1\r\n[General]\r\nSetSkipDateOnExport=yes\r\n");
  Start();
  EXPECT_EQ(form_->cbImapSecurity->currentText(), "TLS");
  EXPECT_FALSE(form_->miSetDateOnExport->isChecked()) << "'yes' keeps the item's state";
}

TEST_F(SettingsTest, HandWrittenPasswordIsProtectedAndUnreadableOnAnotherAccount) {
  WriteSettings("; my settings\r\n[Connection]\r\nPassword=plain words\r\n");
  Start();
  EXPECT_EQ(form_->edImapPassword->text(), "plain words");
  form_->close();
  EXPECT_EQ(FileText().find("plain words"), std::string::npos);
  // The comment line is 13 characters plus CR and LF, hence 15. Saving changes the values in the
  // file but keeps the user's own lines.
  EXPECT_EQ(FileText().substr(0, 15), "; my settings\r\n");

  // The value is copied before the variable is changed, as the pointer may not outlive the change.
  // A null pointer, for a variable that is not set, becomes an empty string.
  const char* home_config = std::getenv("XDG_CONFIG_HOME");
  const std::string own_config = home_config != nullptr ? home_config : "";
  ::setenv("XDG_CONFIG_HOME", (Home() + "/another-account").c_str(), 1);
  // Only the configuration directory has changed. The saved password is still found in the
  // settings file but can no longer be read, which gives a warning in the log and no message box.
  Start();
  EXPECT_EQ(form_->edImapPassword->text(), "") << "copied to another account, the password does not show";
  EXPECT_TRUE(desktop_.boxes.empty());
  EXPECT_NE(form_->mmLog->toPlainText().toStdString().find("WARN: The saved password cannot be read here"),
            std::string::npos);
  // Closed without typing one, the saved password stays as it was.
  const std::string saved = Key("Connection", "Password");
  form_->close();
  // The empty field must not overwrite the saved value: the next start, with the first
  // configuration directory back in place, still reads the password from it.
  EXPECT_EQ(Key("Connection", "Password"), saved);
  ::setenv("XDG_CONFIG_HOME", own_config.c_str(), 1);
  Start();
  EXPECT_EQ(form_->edImapPassword->text(), "plain words") << "back on its own account";
  ::setenv("XDG_CONFIG_HOME", (Home() + "/another-account").c_str(), 1);
  Start();
  // Typing a password here does replace the saved one, and it is then readable with this
  // configuration directory.
  form_->edImapPassword->setText("retyped");
  form_->close();
  Start();
  EXPECT_EQ(form_->edImapPassword->text(), "retyped");
}

TEST_F(SettingsTest, DamagedFileStillStarts) {
  std::string damaged(4096, '\0');
  // 131 is odd, so 256 steps in a row give every byte value once, and the 4096 bytes hold each of
  // them 16 times, NUL and line ends included. For example, i = 2 gives 262 % 256 = 6. The damage
  // is the same on each run.
  for (std::size_t i = 0; i < damaged.size(); ++i) damaged[i] = static_cast<char>((i * 131) % 256);
  WriteSettings(damaged + "\r\n[Connection]\r\nLogin=" + std::string(9000, 'x') + "\r\nLogin=again\r\n"
                "[General]\r\nSkipPriorToDate=\xFF\xFE\r\nMessageFileName=%UID%.eml\r\n");
  Start();
  EXPECT_TRUE(form_->isVisible());
  // Two rules at once: of two Login keys the first counts, otherwise the length would be the 5 of
  // "again", and a value of 9000 characters is cut to 2047.
  EXPECT_EQ(form_->edImapLogin->text().size(), 2047);
  EXPECT_EQ(form_->FileNamePattern, "%UID%.eml");
  // The date's bytes are no number, so the filter stays off at 0, while the key on the line after
  // it is still read.
  EXPECT_EQ(form_->SkipPriorToDate, 0);
  EXPECT_TRUE(desktop_.boxes.empty());
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenKeepsTheWindowOpen) {
  // A directory in the file's place makes writing fail for any user, which taking away permissions
  // would not do for root.
  std::filesystem::create_directory(SettingsPath());  // a directory where the file should be
  Start();
  form_->cbSaveSettingsOnExit->setChecked(true);
  form_->close();
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].text, "Unable to write to " + SettingsPath() + ".");
  EXPECT_TRUE(form_->isVisible());
  // Without the tick, closing no longer tries to write the file, so the window can close. The box
  // count stays at the one from the first attempt.
  form_->cbSaveSettingsOnExit->setChecked(false);
  form_->close();  // deleting what cannot be deleted is silent
  EXPECT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_FALSE(form_->isVisible());
}

}  // namespace
}  // namespace qf::app
