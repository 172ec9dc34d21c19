// "Export all folders..." from the real window against the private Dovecot:
// four folders (one named with a non-ASCII letter, one empty), the choice
// remembered, and Disconnect stopping the whole run.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <set>

#include "exporter/archive_manifest.h"
#include "dovecot_server.h"
#include "file_text.h"
#include "main_form_fixture.h"

namespace qf::app {
namespace {

namespace fs = std::filesystem;

// Drives the menu entry that exports several folders through the real window, then judges the run
// by the choice dialog, the files on disk, the manifest, the log and the settings file. One server
// with four folders is filled once and shared by the tests, while each test gets its own temporary
// directory and connection. The fixture's desktop_ is the link between test and window: answers
// and event hooks are placed in it before the action is triggered, and the boxes and choices it
// recorded are read afterwards.
const std::string kDrafts = "Entw\xC3\xBCrfe";

class DovecotAllFoldersTest : public test::MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::DovecotServer();
    const auto add = [](const std::string& folder, const std::string& subject) {
      server_->AddMessage(test::DovecotServer::kUser, folder,
                          "Subject: " + subject + "\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\nbody\r\n");
    };
    add("", "inbox one");
    add("", "inbox two");
    add("Work", "work");
    // The same name as kDrafts in IMAP's modified UTF-7: &APw- is U+00FC, which UTF-8 writes as C3
    // BC.
    add("Entw&APw-rfe", "draft");
    server_->AddFolder(test::DovecotServer::kUser, "Empty");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    dir_ = temp_.Path() + "/all";
    ConnectToDovecot(server_->ImapPort());
    ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
    // Selecting comes before the directory is set, since choosing a folder proposes a directory
    // and would replace dir_.
    form_->SelectFolderByName("INBOX");
    form_->SetExportDir(dir_, true);
  }
  void TearDown() override { form_->CloseConnection(); }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const QString& line : form_->mmLog->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
  }
  // Every file under the export directory, as "folder/name".
  std::set<std::string> Files() const {
    // The manifest is skipped by name at any depth. The iterator throws when dir_ does not exist,
    // so this is for use after a run that wrote something.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file() && entry.path().filename() != exporter::ArchiveManifest::kFileName) {
        names.insert(fs::relative(entry.path(), dir_).string());
      }
    }
    return names;
  }

  static test::DovecotServer* server_;
  test::TempDir temp_;
  std::string dir_;
};

test::DovecotServer* DovecotAllFoldersTest::server_ = nullptr;

TEST_F(DovecotAllFoldersTest, ExportsEveryTickedFolderIntoItsOwnDirectoryAndRemembersTheChoice) {
  form_->miExportAllFolders->trigger();  // OK with every folder ticked
  ASSERT_EQ(desktop_.choices.size(), 1u);
  const std::vector<std::string> names = desktop_.choices[0].names;
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"INBOX", "Work", kDrafts, "Empty"}));
  EXPECT_EQ(desktop_.choices[0].ticked, std::vector<bool>(4, true)) << "new folders start ticked";
  EXPECT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_EQ(Files(), (std::set<std::string>{"INBOX/1.eml", "INBOX/2.eml", "Work/1.eml", kDrafts + "/1.eml"}));
  EXPECT_FALSE(fs::exists(dir_ + "/Empty")) << "nothing to export, no directory";
  const exporter::ArchiveManifest manifest(dir_);
  ASSERT_NE(manifest.AtPath(kDrafts), nullptr);
  EXPECT_EQ(manifest.AtPath(kDrafts)->Folder, kDrafts);
  // INBOX, Work and the drafts folder; the empty one gets no entry.
  EXPECT_EQ(manifest.Entries().size(), 3u);
  const std::vector<std::string> log = Log();
  // Exported at once over connections of their own, each line names its folder.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "INFO: [" + kDrafts + "] Exporting folder " + kDrafts + " into " + dir_ + "/" + kDrafts + "."),
            log.end());
  int summaries = 0;
  // A line counts only when the prefix stands at its very start, which adds 1; the folders must
  // share a single summary.
  for (const std::string& line : log) summaries += line.rfind("INFO: Summary: ", 0) == 0;
  EXPECT_EQ(summaries, 1);
  EXPECT_EQ(log.back().rfind("INFO: Summary: 4 exported; ", 0), 0u) << log.back();
  EXPECT_EQ(form_->Imap().CurrentMailbox().Name, "INBOX") << "the folder shown is open again";

  // Work unticked: left out, and remembered in the settings file.
  std::vector<bool> choice;
  // One tick per offered name, in the order the first dialog listed them; only Work becomes false.
  for (const std::string& name : names) choice.push_back(name != "Work");
  desktop_.chosen.push_back(choice);
  form_->miExportAllFolders->trigger();
  // A repeated export writes numbered copies beside the first files, so a missing copy in Work
  // together with a present one in INBOX tells a skipped folder from a run that did nothing.
  EXPECT_EQ(Files().count("Work/1 (2).eml"), 0u);
  EXPECT_EQ(Files().count("INBOX/1 (2).eml"), 1u);
  form_->cbSaveSettingsOnExit->setChecked(true);
  form_->DefaultFolder = "INBOX";
  form_->close();
  EXPECT_NE(test::FileText(SettingsPath()).find("UncheckedFolders=Work\r\n"), std::string::npos);
  EXPECT_NE(test::FileText(SettingsPath()).find("DefaultFolder=INBOX\r\n"), std::string::npos)
      << "the folder shown stays the default";
  Start();
  ConnectToDovecot(server_->ImapPort());
  // The dialog's names and ticks are recorded even when it is cancelled, so the remembered choice
  // can be read without a third export.
  desktop_.chosen.push_back(std::nullopt);  // Cancel
  form_->miExportAllFolders->trigger();
  std::vector<bool> shown;
  for (const std::string& name : desktop_.choices.back().names) shown.push_back(name != "Work");
  EXPECT_EQ(desktop_.choices.back().ticked, shown);
}

TEST_F(DovecotAllFoldersTest, DisconnectStopsTheWholeRunAndTheSummaryNamesWhatWasNotReached) {
  // Four folders outnumber even three connections, so in both rounds at least one folder is left
  // for the closing warning to name.
  for (const int connections : {1, 3}) {
    SCOPED_TRACE(connections);
    form_->Connections = connections;
    form_->MessagesPerListFetch = form_->MessagesPerFetch = 1;
    form_->mmLog->clear();
    // The first round ends disconnected, so the second has to connect again.
    if (!form_->Imap().Connected()) ConnectToDovecot(server_->ImapPort());
    desktop_.on_process_events = [this] {
      // The hook can run again after the click; the check keeps it from pressing the button once
      // the connection is gone.
      if (form_->Imap().Connected()) QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
    };
    form_->miExportAllFolders->trigger();
    desktop_.on_process_events = nullptr;
    EXPECT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
    const std::vector<std::string> log = Log();
    int exporting = 0;
    for (const std::string& line : log) exporting += line.find("Exporting folder ") != std::string::npos;
    EXPECT_LE(exporting, connections) << "no folder after the ones under way";
    EXPECT_EQ(log.back().rfind("WARN: Not exported: the folders ", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(" (stopped before them)."), std::string::npos) << log.back();
    EXPECT_FALSE(form_->Imap().Connected());
  }
}

}  // namespace
}  // namespace qf::app
