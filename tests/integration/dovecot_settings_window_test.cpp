// The window against the private Dovecot with a settings file beside the
// executable that connects at start, and showing a message by its index.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dovecot_server.h"
#include "introspection_endpoint.h"
#include "test_certificates.h"
#include "file_text.h"
#include "exporter/settings_file.h"
#include "main_form_fixture.h"
#include "platform/ini_file.h"
#include "platform/secret_protection.h"

namespace qf::app {
namespace {

// Drives the form with settings files written by the tests and with message numbers typed into a
// prompt. The two settings tests write an ini file, show a form built on it, check the session it
// opened, then close the form and read back what was saved. The last test connects through the
// fixture and asks for a message that exists and one that does not. This text is the only message
// in the shared server's "Work" folder, and no test adds to it, so an index of 1 is valid and 2 is
// not.
constexpr const char* kWorkMessage =
    "From: ann@example.org\r\nTo: alice@example.org\r\nSubject: Quarterly figures\r\n"
    "Date: Mon, 14 Dec 2026 09:30:00 +0100\r\nMessage-ID: <q4@example.org>\r\n\r\nThe figures are attached.\r\n";

class DovecotSettingsWindowTest : public test::MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::DovecotServer();
    server_->AddFolder(test::DovecotServer::kUser, "Work");
    server_->AddMessage(test::DovecotServer::kUser, "Work", kWorkMessage);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static test::DovecotServer* server_;
};

test::DovecotServer* DovecotSettingsWindowTest::server_ = nullptr;

TEST_F(DovecotSettingsWindowTest, SettingsBesideTheExecutableConnectAtStartAndOpenTheDefaultFolder) {
  const std::string path = exporter::DefaultSettingsPath(form_->ExecutableDirectory());
  // The directory already ends with its separator, so the file name is appended directly.
  ASSERT_EQ(path, form_->ExecutableDirectory() + "Quillfern.ini");
  // Removes the file on every way out, a failed ASSERT included, so it does not stay beside the
  // executable for later runs. Removing a file that does not exist is no error.
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() { std::filesystem::remove(path); }
  } remove_at_end{path};
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the form reads it. The folder is written as "work" and the password in plain text on purpose:
  // the checks below expect "Work" and a protected password after saving.
  std::ofstream(path, std::ios::binary)
      << "[Connection]\r\nHost=127.0.0.1\r\nPort=" << server_->ImapPort() << "\r\nLogin=" << test::DovecotServer::kUser
      << "\r\nPassword=" << test::DovecotServer::kPassword << "\r\nUseSSL=0\r\n"
      << "[General]\r\nDefaultFolder=work\r\nConnectOnRun=1\r\n";
  form_ = std::make_unique<MainForm>(desktop_, path);
  form_->show();  // the program's start: the settings are read as the window shows
  // The streamed text is evaluated only when the check fails, so boxes[0] is not read from an
  // empty list.
  EXPECT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_TRUE(form_->Imap().Connected());
  EXPECT_EQ(form_->cbImapFolders->currentText(), "Work");
  EXPECT_EQ(form_->Imap().CurrentMailbox().Name, "Work");
  // The message is under 200 bytes, so the size rounds to 0.0 MiB, and a count of 1 takes the
  // singular "message".
  EXPECT_EQ(form_->lbImapFolderTotalMsg->text().toStdString(),
            Format(form_->Locale(), "%d message in %1.1f MiB.", 1, static_cast<double>(std::strlen(kWorkMessage)) / 1024 / 1024));

  form_->close();  // the box is ticked: saved, with the folder's own name and the password protected
  platform::IniFile ini;
  ini.Load(path);
  EXPECT_EQ(ini.ReadString("General", "DefaultFolder", ""), "Work");
  EXPECT_EQ(ini.ReadString("General", "ConnectOnRun", ""), "1");
  EXPECT_TRUE(platform::IsProtectedSecret(ini.ReadString("Connection", "Password", "")));
  // Searches the raw file as well, so the plain password may not be left under any other key
  // either.
  EXPECT_EQ(test::FileText(path).find(test::DovecotServer::kPassword), std::string::npos);
}

TEST_F(DovecotSettingsWindowTest, SettingsWithStartTlsAndATokenCommandSignInWithoutThePassword) {
  // Declared before the server because the server is given its URL, and therefore also destroyed
  // after it.
  test::IntrospectionEndpoint endpoint;
  test::DovecotServer oauth_server(test::DovecotOptions{true, endpoint.Url()});
  test::TrustedCa trust(test::TestCertificates::Get().ca_cert);
  const std::string path = Home() + "/Quillfern.ini";
  // The doubled backslash is C++ escaping: the file holds printf '%s\n' good-token. No Password
  // key is written, so the token command is the only source of a credential.
  std::ofstream(path, std::ios::binary)
      << "[Connection]\r\nHost=localhost\r\nPort=" << oauth_server.ImapPort() << "\r\nLogin="
      << test::DovecotServer::kUser << "\r\nUseSSL=STARTTLS\r\n"
      << "OAuth2TokenCommand=printf '%s\\n' good-token\r\n[General]\r\nConnectOnRun=1\r\n";
  form_ = std::make_unique<MainForm>(desktop_, path);
  form_->show();
  ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_TRUE(form_->Imap().Connected());
  EXPECT_TRUE(form_->edImapPassword->isReadOnly());
  EXPECT_EQ(form_->cbImapSecurity->currentText(), "STARTTLS");
  // The server writes its log in its own time, so the text is awaited instead of being read
  // straight after connecting.
  const std::string log = oauth_server.LogTextOnceItHolds("method=OAUTHBEARER");
  EXPECT_NE(log.find("method=OAUTHBEARER"), std::string::npos) << log;
  EXPECT_NE(log.find(", TLS"), std::string::npos) << log;

  form_->close();  // saved: both choices stay
  platform::IniFile ini;
  ini.Load(path);
  EXPECT_EQ(ini.ReadString("Connection", "UseSSL", ""), "STARTTLS");
  EXPECT_EQ(ini.ReadString("Connection", "OAuth2TokenCommand", ""), "printf '%s\\n' good-token");
  // The token never takes the password's place in the file.
  EXPECT_NE(platform::UnprotectSecret(ini.ReadString("Connection", "Password", "")).value_or(""), "good-token");
}

TEST_F(DovecotSettingsWindowTest, ShowsAMessageByItsIndex) {
  ConnectToDovecot(server_->ImapPort());
  form_->SelectFolderByName("Work");
  form_->edQuillfernDir->setText(QString::fromStdString(Home()));  // "by index" goes beside the exports
  // The answer is queued before trigger(), because the action asks for the index while that call
  // is still running.
  desktop_.typed.push_back(std::string("1"));
  form_->Showmessagebyitsindex1->trigger();
  desktop_.typed.push_back(std::string("2"));
  form_->Showmessagebyitsindex1->trigger();

  // Two requests leave one opened file and, below, one box: index 1 was shown and index 2 only
  // reported.
  ASSERT_EQ(desktop_.opened, std::vector<std::string>{Home() + "/by index/1.eml"});
  const std::string file = test::FileText(desktop_.opened[0]);
  EXPECT_NE(file.find("Subject: Quarterly figures\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\r\n\r\nThe figures are attached.\r\n"), std::string::npos) << file;
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].text,
            "Could not retrieve message with index #2 due to a server error - maybe it doesn't exist?");
  // A message that cannot be fetched must not cost the session.
  EXPECT_TRUE(form_->Imap().Connected());
  form_->CloseConnection();
}

}  // namespace
}  // namespace qf::app
