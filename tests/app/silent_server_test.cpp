// A server that stays silent: the window keeps answering, drops clicks that
// would start a second command, and stops within one wait slice when asked.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "scripted_connection.h"

namespace qf::app {
namespace {

class SilentServerTest : public ScriptedConnectionTest {
 protected:
  std::string Log() const { return form_->mmLog->toPlainText().toStdString(); }
};

TEST_F(SilentServerTest, DisconnectEndsAWaitForTheGreetingAtOnce) {
  // The server takes the connection and says nothing.
  int clicked_at = -1;
  desktop_.on_process_events = [&] {
    if (clicked_at >= 0) return;
    // Connect again while the first waits: dropped, nothing is started twice.
    QTest::mouseClick(form_->bbImapConnect, Qt::LeftButton);
    QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
    clicked_at = desktop_.processed_events;
    Screenshot("stopping");
    EXPECT_EQ(form_->lbProgressLegend->text().toStdString(), "Stopping…");
  };
  ClickConnect();
  desktop_.on_process_events = nullptr;
  ASSERT_GE(clicked_at, 0) << "the window handled no events while it waited";
  EXPECT_LE(desktop_.processed_events - clicked_at, 1) << "the wait went on after the stop";
  EXPECT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_NE(Log().find("WARN: Stopped before the server answered."), std::string::npos) << Log();
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  EXPECT_TRUE(form_->pnProgress->isHidden());
  ExpectScriptHeld();
}

TEST_F(SilentServerTest, EscDuringASilentExportAsksAndYesEndsTheProgramAtOnce) {
  ScriptLoginAndList("* LIST () \"/\" INBOX\r\n");
  ScriptSelect(5, "INBOX", 1, "* 1 FETCH (RFC822.SIZE 100)\r\n");
  // Selected again before the export: one message has arrived.
  server_.Expect("C7 SELECT \"INBOX\"").Send("* 2 EXISTS\r\nC7 OK done\r\n");
  server_.Expect("C8 FETCH 1:* (RFC822.SIZE)")
      .Send("* 1 FETCH (RFC822.SIZE 100)\r\n* 2 FETCH (RFC822.SIZE 200)\r\nC8 OK done\r\n")
      .Expect("C9 FETCH 1:2 (UID RFC822.SIZE)");  // and then nothing
  ClickConnect();
  ASSERT_TRUE(form_->Imap().Connected());
  int asked_at = -1;
  int slices_after_no = 0;
  std::string totals;
  desktop_.on_process_events = [&] {
    if (asked_at >= 0) return;
    if (desktop_.boxes.empty()) {
      totals = form_->lbImapFolderTotalMsg->text().toStdString();
      desktop_.answers.push_back(mbNo);  // stay: the wait goes on
      QTest::keyClick(form_->mmLog, Qt::Key_Escape);
      return;
    }
    if (++slices_after_no < 3) return;
    desktop_.answers.push_back(mbYes);
    QTest::keyClick(form_->mmLog, Qt::Key_Escape);
    asked_at = desktop_.processed_events;
  };
  QTest::mouseClick(form_->bbQuillfern, Qt::LeftButton);
  desktop_.on_process_events = nullptr;
  ASSERT_GE(asked_at, 0) << Log() << server_.Finish()[0];
  EXPECT_LE(desktop_.processed_events - asked_at, 1) << "the wait went on after the stop";
  ASSERT_EQ(desktop_.boxes.size(), 2u);
  for (const auto& box : desktop_.boxes) {
    EXPECT_EQ(box.caption, "Still connected");
    EXPECT_EQ(box.text, "An export is running. Stop it, disconnect and leave?");
  }
  EXPECT_EQ(totals, "2 messages in 0.0 MiB.") << "the new one counted";
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(desktop_.quits, 1);
  EXPECT_FALSE(form_->Imap().Connected());
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::app
