// The program's own dialogs (not the scripted desktop): the folder choice and
// the pattern dialog, answered by a timer as a user would. With
// QF_SCREENSHOT_DIR set, pictures of them are saved there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/main_form.h"
#include "app/qt_desktop.h"
#include "main_form_fixture.h"

namespace qf::app {
namespace {

// Runs `act` on the dialog that opens next, once it shows (looked for every
// 20 ms: a busy machine may take a while).
void WhenTheDialogShows(const char* picture, std::function<void(QWidget&)> act, int tries = 250) {
  // The timer only fires once an event loop runs, and the modal dialog's own loop provides it. So
  // this helper has to be called before the blocking call that opens the dialog.
  QTimer::singleShot(20, [picture, act = std::move(act), tries]() mutable {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) {
      // Each retry queues a new timer with one try fewer. Starting from 250 that makes 251 looks
      // 20 ms apart, about five seconds, after which `act` is dropped without having run.
      if (tries > 0) WhenTheDialogShows(picture, std::move(act), tries - 1);
      return;
    }
    // The picture is taken before `act`, which presses a button and so closes the dialog.
    if (const char* dir = std::getenv("QF_SCREENSHOT_DIR")) {
      dialog->grab().save(QString::fromUtf8(dir) + "/" + picture + ".png");
    }
    act(*dialog);
  });
}

void Press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
  dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

class QtDesktopTest : public test::MainFormFixture {};

TEST_F(QtDesktopTest, TheFolderChoiceGivesBackTheTicksAsLeft) {
  QtDesktop desktop;
  // The two escaped bytes are one UTF-8 letter. The escape ends by itself at the "r", which is no
  // hex digit.
  const std::vector<std::string> names = {"INBOX", "Work", "Entw\xC3\xBCrfe", "Empty"};
  std::vector<bool> ticked = {true, true, false, true};
  WhenTheDialogShows("export-all-folders", [](QWidget& dialog) {
    auto* list = dialog.findChild<QListWidget*>();
    // Rows follow the order of `names`, so row 1 is "Work": {true, true, false, true} becomes
    // {true, false, false, true}.
    list->item(1)->setCheckState(Qt::Unchecked);
    Press(dialog, QDialogButtonBox::Ok);
  });
  ASSERT_TRUE(desktop.ChooseFolders(form_.get(), "Export all folders", names, ticked));
  EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, true}));

  WhenTheDialogShows("export-all-folders-cancel", [](QWidget& dialog) { Press(dialog, QDialogButtonBox::Cancel); });
  // A copy goes in, so that `ticked` still holds the earlier state to compare with after Cancel.
  std::vector<bool> kept = ticked;
  EXPECT_FALSE(desktop.ChooseFolders(form_.get(), "Export all folders", names, kept));
  EXPECT_EQ(kept, ticked);
}

TEST_F(QtDesktopTest, ThePatternDialogShowsTheHelpInTheWindowsFont) {
  QtDesktop desktop;
  MainForm form(desktop, SettingsPath());
  form.show();
  WhenTheDialogShows("pattern-help", [&form](QWidget& dialog) {
    EXPECT_EQ(dialog.font(), form.font());
    auto* box = dialog.findChild<QLineEdit*>();
    box->setText("%ISODATE% %SUBJECT%.eml");
    Press(dialog, QDialogButtonBox::Ok);
  });
  // The call returns only after the dialog has been answered, so the pattern can be checked right
  // after it.
  form.Setoutputfilename1->trigger();
  EXPECT_EQ(form.FileNamePattern, "%ISODATE% %SUBJECT%.eml");
}

TEST_F(QtDesktopTest, TheSignInDialogTakesAHelperCommandOrThePassword) {
  QtDesktop desktop;
  MainForm form(desktop, SettingsPath());
  form.show();
  WhenTheDialogShows("sign-in", [](QWidget& dialog) {
    auto* command = dialog.findChild<QLineEdit*>("edTokenCommand");
    EXPECT_FALSE(command->isEnabled()) << "the password is chosen: no command to type";
    dialog.findChild<QRadioButton*>("rbTokenCommand")->click();
    EXPECT_TRUE(command->isEnabled());
    // The blanks at both ends are there to be trimmed: the command comes back without them, while
    // the blanks between its words stay.
    command->setText("  oauth2-helper --account work  ");
    Press(dialog, QDialogButtonBox::Ok);
  });
  std::string command;
  ASSERT_TRUE(desktop.ChooseSignIn(&form, command));
  EXPECT_EQ(command, "oauth2-helper --account work");
  WhenTheDialogShows("sign-in-password", [](QWidget& dialog) {
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbTokenCommand")->isChecked()) << "the command chosen shows";
    dialog.findChild<QRadioButton*>("rbPassword")->click();
    Press(dialog, QDialogButtonBox::Ok);
  });
  // `command` goes in as well as out: the text from the first round makes this dialog open on the
  // command choice, and choosing the password empties it.
  ASSERT_TRUE(desktop.ChooseSignIn(&form, command));
  EXPECT_EQ(command, "");
}

TEST_F(QtDesktopTest, NoProgramForMessageFilesIsReportedNotPassedOver) {
  // A desktop that names no program for message/rfc822.
  const std::string bin = Home() + "/bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-mime") << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(bin + "/xdg-mime", std::filesystem::perms::owner_all);
  // Copied into a string at once, because setting PATH may invalidate the pointer that getenv
  // returned.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  QtDesktop desktop;
  // A failed EXPECT does not end the test, so PATH is put back for later tests in either case.
  EXPECT_FALSE(desktop.OpenWithAssociatedProgram(Home() + "/1.eml"));
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace qf::app
