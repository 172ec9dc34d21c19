// The real window against the private Dovecot: connect, list, select, disconnect.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "main_form_fixture.h"
#include "dovecot_server.h"

namespace qf::app {
namespace {

// Clicks and types in the form as a user would, then reads the labels, the buttons and the boxes
// recorded by desktop_. The shared server holds one large message in the inbox and one empty
// folder, and the tests leave both as they are, so their order does not matter. The test in which
// the server disappears starts its own, because stopping the shared one would break the others.
class DovecotWindowTest : public test::MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::DovecotServer();
    // 600 KiB is 614400 bytes, or 600 / 1024 = 0.586 MiB, which the label rounds to 0.6. A tiny
    // message would show 0.0 and could not be told from a missing size.
    server_->AddMessage(test::DovecotServer::kUser, "", std::string(600 * 1024, 'x'));
    // Modified UTF-7: "&APw-" encodes U+00FC, which is C3 BC in the UTF-8 name the form shows.
    server_->AddFolder(test::DovecotServer::kUser, "Entw&APw-rfe");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static test::DovecotServer* server_;
};

test::DovecotServer* DovecotWindowTest::server_ = nullptr;

TEST_F(DovecotWindowTest, ConnectsListsOpensAndDisconnects) {
  ConnectToDovecot(server_->ImapPort());
  ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_TRUE(form_->Imap().Connected());
  EXPECT_NE(form_->cbImapFolders->findText("INBOX"), -1);
  EXPECT_NE(form_->cbImapFolders->findText(QString::fromUtf8("Entw\xC3\xBCrfe")), -1);
  EXPECT_EQ(form_->cbImapFolders->currentText(), form_->cbImapFolders->itemText(0));
  // The name is matched without regard to case, and the box then shows the server's spelling.
  form_->SelectFolderByName("inbox");
  EXPECT_EQ(form_->cbImapFolders->currentText(), "INBOX");
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text().toStdString(),
            Format(form_->Locale(), "%d message in %1.1f MiB.", 1, 600.0 / 1024));
  EXPECT_TRUE(form_->bbQuillfern->isEnabled());
  EXPECT_EQ(form_->edQuillfernDir->text().toStdString(), form_->ExecutableDirectory() + "INBOX");
  QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
  EXPECT_FALSE(form_->Imap().Connected());
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
}

TEST_F(DovecotWindowTest, AWrongPasswordSaysTheServerRefusedAndClosesTheConnection) {
  form_->edImapHost->setText("127.0.0.1");
  form_->edImapPort->setText(QString::number(server_->ImapPort()));
  form_->edImapLogin->setText(test::DovecotServer::kUser);
  form_->edImapPassword->setText("wrong");
  QTest::mouseClick(form_->bbImapConnect, Qt::LeftButton);
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].text, "The server refused the login: [AUTHENTICATIONFAILED] Authentication failed.");
  // The client by itself keeps the connection open after a refused log-in, so closing it is up to
  // the form.
  EXPECT_FALSE(form_->Imap().IOHandler()->IsOpen());  // window and connection agree
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  Screenshot("after_refused_login");
  QTest::keyClick(form_.get(), Qt::Key_Escape);  // nothing to ask about: closes at once
  // Still the one box from the refusal: Escape added no question.
  EXPECT_EQ(desktop_.boxes.size(), 1u);
}

TEST_F(DovecotWindowTest, AnEmptyFolderShowsZeroBytes) {
  ConnectToDovecot(server_->ImapPort());
  form_->SelectFolderByName("Entw\xC3\xBCrfe");
  EXPECT_TRUE(desktop_.boxes.empty());
  // Zero takes the plural "messages", unlike the count of 1 above.
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text().toStdString(),
            Format(form_->Locale(), "%d messages in %1.1f MiB.", 0, 0.0));
  Screenshot("empty_folder");
  form_->CloseConnection();
}

TEST_F(DovecotWindowTest, AServerThatGoesAwayBringsTheWindowBackToDisconnected) {
  auto server = std::make_unique<test::DovecotServer>();
  server->AddFolder(test::DovecotServer::kUser, "Work");
  ConnectToDovecot(server->ImapPort());
  ASSERT_TRUE(form_->Imap().Connected());
  // Nothing tells the form at this moment; the loss comes to light when the next command, from
  // selecting a folder, fails.
  server.reset();  // stopped while connected
  form_->SelectFolderByName("Work");
  ASSERT_EQ(desktop_.boxes.size(), 1u);  // one box, saying what happened
  // rfind with position 0 matches only at the start of the text. What follows the prefix is left
  // open, as it depends on how the connection broke.
  EXPECT_EQ(desktop_.boxes[0].text.rfind("The connection to the server was lost: ", 0), 0u) << desktop_.boxes[0].text;
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  EXPECT_FALSE(form_->bbQuillfern->isEnabled());
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text(), "Enter connection info and press Connect...");
  Screenshot("after_server_went_away");
  QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);  // harmless now
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
}

}  // namespace
}  // namespace qf::app

