#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "main_form_fixture.h"
#include "scripted_server.h"

namespace qf::app {

// The window connecting to the scripted server as alice: the usual session
// steps as script helpers.
class ScriptedConnectionTest : public test::MainFormFixture {
 protected:
  // Greeting, LOGIN, capabilities and LIST with the given folders (C1 to C4).
  void ScriptLoginAndList(const std::string& list_lines) {
    server_.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
        .Expect("C1 LOGIN alice secret")
        .Send("C1 OK done\r\n")
        .Expect("C2 CAPABILITY")
        .Send("C2 OK done\r\n")
        .Expect("C3 CAPABILITY")
        .Send("C3 OK done\r\n")
        .Expect("C4 LIST \"\" *")
        .Send(list_lines + "C4 OK done\r\n");
  }
  void ScriptSelect(int tag, const std::string& name, int count, const std::string& sizes) {
    const std::string t = "C" + std::to_string(tag);
    server_.Expect(t + " SELECT \"" + name + "\"").Send("* " + std::to_string(count) + " EXISTS\r\n" + t + " OK done\r\n");
    if (count == 0) return;  // an empty folder's size is known without asking
    server_.Expect("C" + std::to_string(tag + 1) + " FETCH 1:* (RFC822.SIZE)")
        .Send(sizes + "C" + std::to_string(tag + 1) + " OK done\r\n");
  }
  void ClickConnect() {
    server_.Start();
    form_->edImapHost->setText("127.0.0.1");
    form_->edImapPort->setText(QString::number(server_.Port()));
    form_->edImapLogin->setText("alice");
    form_->edImapPassword->setText("secret");
    QTest::mouseClick(form_->bbImapConnect, Qt::LeftButton);
  }
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    for (int i = 0; i < form_->cbImapFolders->count(); ++i) {
      names.push_back(form_->cbImapFolders->itemText(i).toStdString());
    }
    return names;
  }
  void ExpectScriptHeld() { EXPECT_EQ(server_.Finish(), std::vector<std::string>{}); }

  test::ScriptedServer server_;
};

}  // namespace qf::app
