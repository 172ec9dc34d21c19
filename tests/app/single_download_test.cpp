// Showing one message by its index: fetched from the scripted server into
// "by index" under the export directory and opened with the desktop.
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "file_text.h"
#include "scripted_connection.h"

namespace qf::app {
namespace {

// The line holding a single "." is there on purpose: it has to reach the saved file as it is,
// neither doubled nor taken for the end of the message.
constexpr const char* kMessage =
    "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: Hello\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nFirst line.\r\n.\r\nLast line.\r\n";

class SingleDownloadTest : public ScriptedConnectionTest {
 protected:
  // Works in a directory of its own under the fixture's home. The current directory belongs to the
  // whole process, so the old one is remembered, with "/" as the fallback if it cannot be read.
  SingleDownloadTest() {
    char cwd[4096];
    previous_dir_ = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    std::filesystem::create_directory(Home() + "/work");
    std::filesystem::current_path(Home() + "/work");
  }
  // Runs before the base fixture is destroyed, so the process has left the test's directory by
  // then.
  ~SingleDownloadTest() override { std::filesystem::current_path(previous_dir_); }

  // Logging in and opening INBOX with `count` messages; the next tag is C7.
  void ScriptInbox(int count) {
    // Logging in uses C1 to C4, SELECT is C5 and the sizes are C6. With a count of 0 the sizes are
    // not asked for, and the next tag would be C6 instead of C7.
    ScriptLoginAndList("* LIST () \"/\" INBOX\r\n");
    std::string sizes;
    for (int i = 1; i <= count; ++i) sizes += "* " + std::to_string(i) + " FETCH (RFC822.SIZE 100)\r\n";
    ScriptSelect(5, "INBOX", count, sizes);
  }
  void Connect() {
    ClickConnect();
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(form_->Imap().Connected());
  }
  void ScriptFetch(int tag, int index, const std::string& text) {
    const std::string t = "C" + std::to_string(tag);
    // The number in braces is the literal's length in bytes, so the client takes exactly that much
    // as the message and goes on parsing at " FLAGS". It is computed from `text`, so any text can
    // be passed.
    server_.Expect(t + " FETCH " + std::to_string(index) + " (UID FLAGS RFC822)")
        .Send("* " + std::to_string(index) + " FETCH (RFC822 {" + std::to_string(text.size()) + "}\r\n" + text +
              " FLAGS (\\Seen))\r\n" + t + " OK done\r\n");
  }
  // Connected, with message 1 arriving slowly: its first 20000 bytes come, then
  // the server waits for the client to close.
  void ConnectToALongDownload() {
    ScriptInbox(1);
    const std::string big = std::string(kMessage) + std::string(400000, 'x') + "\r\n";
    // The announced size covers the whole text of more than 400000 bytes, but only 20000 follow.
    // The client therefore stays inside the literal, and the test can act while the download is
    // running.
    server_.Expect("C7 FETCH 1 (UID FLAGS RFC822)")
        .Send("* 1 FETCH (RFC822 {" + std::to_string(big.size()) + "}\r\n" + big.substr(0, 20000));
    Connect();
  }
  // Chooses the command from the menu and types `index`.
  void ShowIndex(const std::string& index) {
    form_->edQuillfernDir->setText(QString::fromStdString(Home() + "/work"));
    // Queued before the command is triggered, since the prompt takes its answer during that call.
    desktop_.typed.push_back(index);
    form_->Showmessagebyitsindex1->trigger();
  }
  std::string ByIndex(const std::string& name) const { return Home() + "/work/by index/" + name; }
  std::string LastBox() const { return desktop_.boxes.empty() ? "<none>" : desktop_.boxes.back().text; }

  std::string previous_dir_;
};

TEST_F(SingleDownloadTest, SavesUnderTheCurrentDirectoryOpensAndReplacesOnTheNextShow) {
  ScriptInbox(2);
  ScriptFetch(7, 1, kMessage);
  // The same index with a longer text, so that the second show can be told from the first.
  ScriptFetch(8, 1, std::string(kMessage) + "Changed.\r\n");
  Connect();
  std::vector<int> progress;
  // Runs while the window handles events during its wait. It notes the bar's value only when a
  // download is on and the panel shows, so an empty list means the panel was not seen.
  desktop_.on_process_events = [&] {
    if (form_->DownloadingSingleMessage && !form_->pnProgress->isHidden()) progress.push_back(form_->ProgressBar->value());
  };
  ShowIndex("1");
  ASSERT_TRUE(desktop_.boxes.empty()) << LastBox();
  EXPECT_EQ(desktop_.inputs[0].caption, "Quillfern");
  EXPECT_EQ(desktop_.inputs[0].prompt, "Enter message index to show (first message is #1):");
  EXPECT_EQ(desktop_.inputs[0].text, "1");
  ASSERT_EQ(desktop_.opened, std::vector<std::string>{ByIndex("1.eml")});
  const std::string first = test::FileText(ByIndex("1.eml"));
  EXPECT_NE(first.find("Subject: Hello\r\n"), std::string::npos);
  // The message as such, as the desktop's mail program reads it: no doubled
  // dots, no closing "." line.
  EXPECT_EQ(first.substr(first.find("\r\n\r\n")), "\r\n\r\nFirst line.\r\n.\r\nLast line.\r\n") << first;
  EXPECT_FALSE(progress.empty()) << "the panel followed the download";
  EXPECT_EQ(form_->lbProgressLegend->text(), "Downloading message...");
  EXPECT_TRUE(form_->pnProgress->isHidden());
  EXPECT_FALSE(form_->DownloadingSingleMessage);
  // The command used last becomes the menu's default action, and the shortcut button below runs it
  // again without the menu.
  EXPECT_EQ(form_->pmImapFolderActions->defaultAction(), form_->Showmessagebyitsindex1);

  desktop_.typed.push_back(std::string("1"));
  QTest::mouseClick(form_->bbImapFolderShortcut, Qt::LeftButton);
  ASSERT_TRUE(desktop_.boxes.empty()) << LastBox();
  EXPECT_NE(test::FileText(ByIndex("1.eml")).find("Changed."), std::string::npos) << "replaced, no numbered copy";
  // Counts the entries in the directory: one file after two downloads, so the second took the
  // place of the first.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ByIndex("")), {}), 1);
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, IndexErrorsSayWhatWasWrong) {
  ScriptInbox(2);
  // Only index 3 gets as far as the server. 0, -4 and "one" are refused before a command is sent,
  // so the first FETCH still carries the tag C7.
  server_.Expect("C7 FETCH 3 (UID FLAGS RFC822)").Send("C7 NO no such message\r\n");
  Connect();
  ShowIndex("0");
  EXPECT_EQ(LastBox(), "Message index must be 1 or greater but 0 was passed.");
  ShowIndex("-4");
  EXPECT_EQ(LastBox(), "Message index must be 1 or greater but -4 was passed.");
  ShowIndex("one");
  EXPECT_EQ(LastBox(), "'one' is not a valid integer value.");
  ShowIndex("3");
  EXPECT_EQ(LastBox(), "Could not retrieve message with index #3 due to a server error - maybe it doesn't exist?");
  EXPECT_FALSE(form_->DownloadingSingleMessage);
  // The directory is made only once there is a message to save, so a failed fetch leaves nothing
  // behind.
  EXPECT_FALSE(std::filesystem::exists(ByIndex("")));
  EXPECT_TRUE(form_->Imap().Connected());
  // No answer is queued this time, which counts as Cancel. The four boxes are those for 0, -4,
  // "one" and 3.
  form_->Showmessagebyitsindex1->trigger();  // Cancel: nothing at all
  EXPECT_EQ(desktop_.boxes.size(), 4u);
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, NoAssociatedProgramKeepsTheFile) {
  ScriptInbox(1);
  ScriptFetch(7, 1, kMessage);
  Connect();
  desktop_.can_open = false;
  ShowIndex("1");
  EXPECT_EQ(LastBox(), "Message is saved to " + ByIndex("1.eml") +
                           "\nbut there is no associated program with .EML files to run.");
  // The file is written before the desktop is asked to open it, so it is still there when that
  // fails.
  EXPECT_TRUE(std::filesystem::exists(ByIndex("1.eml")));
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, DirectoryThatCannotBeMadeIsNamed) {
  ScriptInbox(1);
  // The fetch is scripted although nothing can be saved, because the message is fetched before the
  // directory is made.
  ScriptFetch(7, 1, kMessage);
  Connect();
  // The relative name works because the fixture has made "work" the current directory, the same
  // one that ShowIndex enters as the export directory.
  std::ofstream("by index") << "a file in the way";
  ShowIndex("1");
  EXPECT_EQ(LastBox(), "Could not create directory for messages-by-index: " + ByIndex("") + ".");
  form_->Imap().Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, DisconnectDuringTheDownloadEndsItWithoutAFile) {
  ConnectToALongDownload();
  bool clicked = false;
  desktop_.on_process_events = [&] {
    if (!clicked && form_->DownloadingSingleMessage && form_->bbImapDisconnect->isEnabled()) {
      // Set before the click, so that events handled during the click cannot lead to a second one.
      clicked = true;
      QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
    }
  };
  ShowIndex("1");
  EXPECT_TRUE(clicked);
  // Stopping by hand is reported with the same words as a message the server refuses.
  EXPECT_EQ(LastBox(), "Could not retrieve message with index #1 due to a server error - maybe it doesn't exist?");
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  EXPECT_TRUE(form_->pnProgress->isHidden());
  EXPECT_FALSE(std::filesystem::exists(ByIndex("1.eml")));
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, EscapeDuringTheDownloadClosesTheWindowWithoutAFile) {
  ConnectToALongDownload();
  bool pressed = false;
  desktop_.on_process_events = [&] {
    if (!pressed && form_->DownloadingSingleMessage) {
      pressed = true;
      // The answer has to be waiting before the key is pressed, since the question is asked while
      // the key is handled.
      desktop_.answers.push_back(mbYes);  // "Terminate and leave?"
      QTest::keyClick(form_->edQuillfernDir, Qt::Key_Escape);
    }
  };
  ShowIndex("1");
  ASSERT_TRUE(pressed);
  EXPECT_FALSE(form_->isVisible());
  // The one box is the question about leaving. The broken download adds none, unlike after
  // Disconnect, where the window stays open and reports it.
  EXPECT_EQ(desktop_.boxes.size(), 1u) << "the window has closed: no error box, the program ends";
  EXPECT_EQ(desktop_.boxes.front().caption, "Still connected");
  EXPECT_EQ(desktop_.quits, 1);
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_FALSE(std::filesystem::exists(ByIndex("1.eml")));
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, AServerThatHangsUpMidMessageLeavesTheWindowDisconnected) {
  ScriptInbox(1);
  const std::string text = std::string(kMessage) + std::string(5000, 'y') + "\r\n";
  // The literal is announced in full but cut off after 3000 bytes, so the connection ends inside
  // the message and not between two replies.
  server_.Expect("C7 FETCH 1 (UID FLAGS RFC822)")
      .Send("* 1 FETCH (RFC822 {" + std::to_string(text.size()) + "}\r\n" + text.substr(0, 3000))
      .Close();
  Connect();
  ShowIndex("1");
  EXPECT_EQ(LastBox(), "The connection to the server was lost: Connection closed by the server.") << "as the folder list says it";
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  // The buttons that need a connection are off again, just as after an ordinary disconnect.
  EXPECT_FALSE(form_->bbQuillfern->isEnabled());
  EXPECT_FALSE(form_->bbImapFolderActions->isEnabled());
  EXPECT_TRUE(form_->pnProgress->isHidden());
  EXPECT_FALSE(std::filesystem::exists(ByIndex("1.eml")));
  ExpectScriptHeld();
}

TEST_F(SingleDownloadTest, PartProgressOutsideADownloadChangesNothing) {
  // Without the download flag both calls are ignored, so other transfers do not bring up the
  // panel.
  form_->ImapWorkBeginForPart(1000);
  form_->ImapWorkForPart(500);
  EXPECT_TRUE(form_->pnProgress->isHidden());
  form_->DownloadingSingleMessage = true;
  // 2^32 + 1000 is 4294968296, which does not fit the bar's int range. The low 32 bits leave 1000,
  // so the 500 that follows shows as half.
  form_->ImapWorkBeginForPart((std::int64_t{1} << 32) + 1000);
  EXPECT_EQ(form_->ProgressBar->maximum(), 1000) << "the low 32 bits";
  form_->ImapWorkForPart(500);
  EXPECT_EQ(form_->ProgressBar->value(), 500);
  form_->ImapWorkEndForPart();
  EXPECT_TRUE(form_->pnProgress->isHidden());
  // The flag was set by hand, so it is put back by hand before the fixture takes the window down.
  form_->DownloadingSingleMessage = false;
}

}  // namespace
}  // namespace qf::app
