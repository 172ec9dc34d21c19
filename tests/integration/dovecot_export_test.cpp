// Exporting a folder of the private Dovecot from the real window: the files,
// the log lines, the numbered names of a second run, the date filter, a
// Disconnect in either pass, the \Seen flags, and python's email package
// reading the exported files as the messages that were put on the server.
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "exporter/archive_manifest.h"
#include "exporter/editable_date_time.h"
#include "test_certificates.h"
#include "dovecot_server.h"
#include "file_text.h"
#include "main_form_fixture.h"
#include "mime/base64.h"
#include "mime/codec.h"
#include "platform/iso_date_time.h"

namespace qf::app {
namespace {

namespace fs = std::filesystem;

// Runs single-folder exports through the window's own button against a real server and checks the
// files, log lines, server flags and saved filter date that result. The INBOX texts are kept in
// messages_, so exported file n can be compared with entry n - 1. Tests set options on the form,
// install a desktop_ hook where they need to act during the run, call Export(), and then read
// Log(), Files() or SeenFlags(). Those that interrupt a run at a chosen point fetch one message at
// a time and count the hook's calls.
std::string Dated(const std::string& subject, const std::string& date) {
  // An empty date leaves the whole header out, which gives a message without a date rather than
  // one with a blank date.
  return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject + "\r\n" +
         (date.empty() ? "" : "Date: " + date + "\r\n") + "\r\nBody of " + subject + ".\r\n";
}

std::string WithAttachment() {
  std::string bytes(5000, '\0');
  // 31 is odd, so the bytes run through all 256 values before they repeat, NUL, CR and LF
  // included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  mime::EncoderMIME encoder;
  return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: =?UTF-8?Q?Anhang_f=C3=BCr_dich?=\r\n"
         "Date: Wed, 2 Dec 2026 10:00:00 +0100\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSiehe Anhang.\r\n--b\r\n"
         "Content-Type: application/octet-stream; name=data.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         mime::EncodeText(encoder, bytes) + "\r\n--b--\r\n";
}

// Shares one server between its tests. Flags set by an export stay on that server, so a test that
// needs unread messages uses a folder of its own.
class DovecotExportTest : public test::MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::DovecotServer();
    // The order fixes the message numbers the tests rely on: 1 recent, 2 no date, 3 old, 4 huge, 5
    // attachment, 6 unreadable date. The huge one is exactly 53000000 bytes, the 19 being its
    // header with the blank line (17) and the final CR LF (2); that is 51757.8K against a limit of
    // 51200K.
    messages_ = {
        Dated("recent", "Tue, 1 Dec 2026 09:00:00 +0000"),
        Dated("no date", ""),
        Dated("old", "Sat, 1 Jan 2000 09:00:00 +0000"),
        "Subject: huge\r\n\r\n" + std::string(53000000 - 19, 'h') + "\r\n",
        WithAttachment(),
        Dated("unreadable date", "sometime last week"),
    };
    for (const std::string& m : messages_) server_->AddMessage(test::DovecotServer::kUser, "", m);
    server_->AddMessage(test::DovecotServer::kUser, "Unread", Dated("first", "Tue, 1 Dec 2026 09:00:00 +0000"));
    server_->AddMessage(test::DovecotServer::kUser, "Unread", Dated("second", "Tue, 1 Dec 2026 10:00:00 +0000"));
    // A separate folder for each fetch size, because an export marks the messages \Seen and a
    // second run over the same folder could not show that its own fetch set the flag.
    for (const char* folder : {"MarkedOne", "MarkedBatch"}) {
      server_->AddMessage(test::DovecotServer::kUser, folder, Dated("first", "Tue, 1 Dec 2026 09:00:00 +0000"));
      server_->AddMessage(test::DovecotServer::kUser, folder, Dated("second", "Tue, 1 Dec 2026 10:00:00 +0000"));
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    dir_ = temp_.Path() + "/export";
    ConnectToDovecot(server_->ImapPort());
    ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
    form_->SelectFolderByName("INBOX");
    // Set after the folder is selected, as selecting proposes a directory and would overwrite this
    // one.
    form_->edQuillfernDir->setText(QString::fromStdString(dir_));
  }
  void TearDown() override { form_->CloseConnection(); }

  // The click is handled synchronously: the whole export runs inside this call, and tests act in
  // the middle of it through desktop_.on_process_events.
  void Export() { QTest::mouseClick(form_->bbQuillfern, Qt::LeftButton); }
  // Makes the event-handling steps countable: the list pass takes one per message, six for INBOX,
  // before the export pass begins its own.
  void OneMessageAtATime() { form_->MessagesPerListFetch = form_->MessagesPerFetch = 1; }
  // Saving settings with the filter following the exports.
  void FilterFollowsExports() {
    form_->cbSaveSettingsOnExit->setChecked(true);
    form_->miSetDateOnExport->setChecked(true);
  }
  // One letter per message of the open folder: S when the server holds it \Seen
  // (each fetched without changing its flags).
  std::string SeenFlags() {
    imap::ImapClient& imap = form_->Imap();
    // Forced on for the reading and put back afterwards; with it off, the fetch would set the very
    // flag being read.
    const bool leave_unread = imap.LeaveUnread;
    imap.LeaveUnread = true;
    std::string seen;
    // IMAP numbers messages from 1, so the letter at index n - 1 belongs to message n.
    for (std::int64_t n = 1; n <= imap.CurrentMailbox().MessageCount; ++n) {
      message::Message record;
      EXPECT_TRUE(imap.FetchMessage(n, record));
      seen += (record.Flags & message::FlagBit(message::flSeen)) != 0 ? 'S' : '-';
    }
    imap.LeaveUnread = leave_unread;
    return seen;
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    // An empty log still splits into one empty line, so log.back() has something to read.
    for (const QString& line : form_->mmLog->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
  }
  // The directory's files but the root's list of archives, which every export writes.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != exporter::ArchiveManifest::kFileName) names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. In byte order a blank comes before a dot, so "1 (2).eml"
    // stands ahead of "1.eml" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  static test::DovecotServer* server_;
  // The INBOX messages as delivered, message n at index n - 1; those of the other folders are not
  // kept.
  static std::vector<std::string> messages_;
  // New for each test, as gtest builds a fresh fixture object every time, so files from one test
  // do not number the names of another.
  test::TempDir temp_;
  std::string dir_;
};

test::DovecotServer* DovecotExportTest::server_ = nullptr;
std::vector<std::string> DovecotExportTest::messages_;

TEST_F(DovecotExportTest, ExportsTheFolderTwiceAndEveryFileReadsAsTheOriginal) {
  Screenshot("connected");
  int steps = 0;
  desktop_.on_process_events = [&] {
    // Equality rather than a lower bound, so one picture is taken while the export is under way.
    if (++steps == 2) Screenshot("exporting");
  };
  EXPECT_TRUE(form_->pnQuillfernDirExists->isHidden()) << "no directory yet";
  Export();
  desktop_.on_process_events = nullptr;
  ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_FALSE(form_->pnQuillfernDirExists->isHidden()) << "the export made it: names are numbered from now on";
  const std::vector<std::string> log = Log();
  // One warning, one count and one summary; a line more or less means the run reported something
  // unexpected.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], Format(form_->Locale(), "WARN: Size of message #4 (%1.1fK) is larger than export max (%1.0fK).",
                           53000000 / 1024.0, 51200.0));
  EXPECT_EQ(log[1], "INFO: 5 messages have been exported to " + dir_ + ".");
  EXPECT_EQ(log[2].rfind("INFO: Summary: 5 exported; left out: 1 too large; ", 0), 0u) << log[2];
  EXPECT_NE(log[2].find(" MB/s."), std::string::npos) << log[2];
  // Names use the message number, so the message left out leaves a gap at 4 and the later files
  // keep their numbers.
  EXPECT_EQ(Files(), (std::vector<std::string>{"1.eml", "2.eml", "3.eml", "5.eml", "6.eml"}));
  EXPECT_TRUE(form_->bbQuillfern->isEnabled());
  // Files carry the message's date: 1 Dec 2026 09:00 UTC and 1 Jan 2000 09:00 UTC.
  const auto seconds = [&](const char* name) {
    // The filesystem clock may have an epoch of its own; converting to system time gives the Unix
    // seconds used below.
    const auto when = std::chrono::file_clock::to_sys(fs::last_write_time(dir_ + "/" + name));
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  };
  EXPECT_NEAR(static_cast<double>(seconds("1.eml")), 1796115600.0, 2.0);
  EXPECT_NEAR(static_cast<double>(seconds("3.eml")), 946717200.0, 2.0);

  Export();  // the same folder again: the first files stay, the new ones are numbered
  EXPECT_EQ(Files(), (std::vector<std::string>{"1 (2).eml", "1.eml", "2 (2).eml", "2.eml", "3 (2).eml", "3.eml",
                                              "5 (2).eml", "5.eml", "6 (2).eml", "6.eml"}));

  // Fetching whole marked the exported messages seen, and only those.
  EXPECT_EQ(SeenFlags(), "SSS-SS");

  // The arguments go in pairs, the original followed by the exported file, and an exit status of 0
  // is taken as agreement on all of them.
  std::string command = "python3 " + std::string(QF_TEST_SOURCE_DIR) + "/message_file/compare_with_email.py";
  for (int i : {1, 2, 3, 5, 6}) {
    const std::string original = dir_ + "/original_" + std::to_string(i);
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the script runs, and binary mode keeps CR LF as it is. The originals go into dir_ only now,
    // after the last Files() check, which would have listed them.
    std::ofstream(original, std::ios::binary) << messages_[static_cast<std::size_t>(i - 1)];
    command += " " + original + " " + dir_ + "/" + std::to_string(i) + ".eml";
  }
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Batches (one FETCH for many messages) against one message per FETCH: the
// same files, byte for byte (exact copies), the same log and the same last
// progress position.
TEST_F(DovecotExportTest, BatchesWriteWhatOneMessageAtATimeWrites) {
  // Runs one export with the given batch sizes and returns its log, its files by name and the last
  // progress position, in a form that can be compared between runs. The hook has to fire at least
  // once, as positions.back() needs an element.
  const auto export_into = [&](const std::string& dir, int per_list, int per_fetch) {
    form_->MessagesPerListFetch = per_list;
    form_->MessagesPerFetch = per_fetch;
    form_->edQuillfernDir->setText(QString::fromStdString(dir));
    form_->mmLog->clear();
    std::vector<int> positions;
    desktop_.on_process_events = [&] { positions.push_back(form_->ProgressBar->value()); };
    Export();
    desktop_.on_process_events = nullptr;
    std::vector<std::string> log = Log();
    // Cutting at " s," and then at the last semicolon before it takes the timing off and leaves
    // the counts, as in "INFO: Summary: 5 exported; left out: 1 too large".
    log.back() = log.back().substr(0, log.back().find(" s,"));  // the summary's time differs
    log.back() = log.back().substr(0, log.back().rfind(';'));
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      files[entry.path().filename().string()] = test::FileText(entry.path().string());
    }
    files.erase(exporter::ArchiveManifest::kFileName);
    return std::make_tuple(log, files, positions.back());
  };
  form_->miExactCopy->setChecked(true);  // the server's bytes: the writer's boundaries are random
  const auto [one_log, one_files, one_end] = export_into(temp_.Path() + "/one", 1, 1);
  // With six messages these sizes cover a list and fetches that both need several requests, a list
  // in one request with the fetches still split, and everything within one batch.
  for (const auto& [per_list, per_fetch] : {std::pair{2, 2}, std::pair{100, 4}, std::pair{500, 64}}) {
    const std::string dir = temp_.Path() + "/batch" + std::to_string(per_fetch);
    const auto [log, files, end] = export_into(dir, per_list, per_fetch);
    std::vector<std::string> expected = one_log;
    // The next-to-last line names the directory, the one difference allowed between the logs.
    expected[expected.size() - 2] = "INFO: 5 messages have been exported to " + dir + ".";
    EXPECT_EQ(log, expected) << per_fetch;
    // A plain boolean check, so that a mismatch does not print whole messages.
    EXPECT_TRUE(files == one_files) << per_fetch;
    EXPECT_EQ(end, one_end);
  }
  // Two empty maps would pass the comparison above as well; this makes sure there were files to
  // compare.
  EXPECT_EQ(one_files.size(), 5u);
}

// Messages marked read by the export itself: %FLAGS% holds the S the fetch set,
// one message per FETCH and in a batch alike.
TEST_F(DovecotExportTest, FlagsInNamesIncludeWhatTheFetchItselfSet) {
  form_->FileNamePattern = "%FLAGS%-%INDEX%.eml";
  for (const auto& [folder, per_fetch] : {std::pair{"MarkedOne", 1}, std::pair{"MarkedBatch", 16}}) {
    form_->SelectFolderByName(folder);
    const std::string dir = temp_.Path() + "/" + folder;
    form_->edQuillfernDir->setText(QString::fromStdString(dir));
    form_->MessagesPerFetch = per_fetch;
    Export();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name == exporter::ArchiveManifest::kFileName) continue;
      // For example SN-1.eml becomes S-1.eml, while a name lacking the flag, -1.eml, stays as it
      // is and fails the comparison below.
      if (name[1] == 'N') name.erase(1, 1);  // \Recent: the server tells it as it sees the session
      names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"S-1.eml", "S-2.eml"})) << folder;
  }
}

TEST_F(DovecotExportTest, ExactCopiesFromTheMenuAreTheMessagesAsStored) {
  form_->miExactCopy->setChecked(true);
  Export();
  ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  EXPECT_EQ(Files(), (std::vector<std::string>{"1.eml", "2.eml", "3.eml", "5.eml", "6.eml"}));
  // Message 4 is over the size limit and has no file. The others must match the delivered text
  // byte for byte, without the rewriting a normal export may do.
  for (int i : {1, 2, 3, 5, 6}) {
    EXPECT_EQ(test::FileText(dir_ + "/" + std::to_string(i) + ".eml"), messages_[static_cast<std::size_t>(i - 1)]) << i;
  }
}

TEST_F(DovecotExportTest, TheDateFilterLeavesOutOldAndUndatedMessages) {
  // With this date only messages 1 and 5 pass. Message 3 is older, 2 and 6 have no date to
  // compare, and 4 has none either but is counted as too large, so the summary's 2 + 1 + 1 + 2
  // accounts for all six, each once.
  form_->SkipPriorToDate = platform::EncodeDateTime({2026, 1, 1, 0, 0, 0, 0});
  Export();
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 7u);
  const std::string filter = exporter::FormatEditableDateTime(form_->Locale(), form_->SkipPriorToDate);
  EXPECT_EQ(log[0], "INFO: Ignoring all messages prior to " + filter + ".");
  EXPECT_EQ(log[1], "WARN: Message #2 has no date that can be read; the date filter leaves it out.");
  EXPECT_EQ(log[3], "WARN: Message #6 has no date that can be read; the date filter leaves it out.");
  EXPECT_EQ(log[4], "INFO: 1 message older than " + filter + " was not exported.");
  EXPECT_EQ(log[5], "INFO: 2 messages have been exported to " + dir_ + ".");
  EXPECT_EQ(log[6].rfind("INFO: Summary: 2 exported; left out: 1 too large, 1 older than the date filter, 2 without a "
                         "readable date; ",
                         0),
            0u)
      << log[6];
  EXPECT_EQ(Files(), (std::vector<std::string>{"1.eml", "5.eml"}));
}

TEST_F(DovecotExportTest, DisconnectDuringTheListPassStopsTheRunWithOneLine) {
  OneMessageAtATime();  // the window handles events after every message
  FilterFollowsExports();
  desktop_.on_process_events = [this] {
    // The first step disconnects; later steps find the connection gone and leave the button alone.
    if (form_->Imap().Connected()) QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
  };
  Export();
  desktop_.on_process_events = nullptr;
  EXPECT_TRUE(desktop_.boxes.empty()) << "the user stopped it: no error to show";
  EXPECT_EQ(Log()[0], "WARN: Export stopped while the message list was read: no message was exported.");
  EXPECT_FALSE(fs::exists(dir_));
  EXPECT_TRUE(form_->bbImapConnect->isEnabled());
  EXPECT_FALSE(form_->pnQuillfernDirExists->isEnabled()) << "greyed with the folder group while disconnected";
  // The filter is read after closing, since the settings saved at that point include its date.
  form_->close();
  EXPECT_EQ(form_->SkipPriorToDate, 0) << "a failed export never moves the filter";
}

TEST_F(DovecotExportTest, DisconnectDuringTheExportPassStopsItWithOneLine) {
  OneMessageAtATime();  // the window handles events after every message
  FilterFollowsExports();
  int steps = 0;
  desktop_.on_process_events = [&] {
    // The list pass steps six times; the first step of the export pass disconnects.
    if (++steps == 7) QTest::mouseClick(form_->bbImapDisconnect, Qt::LeftButton);
  };
  Export();
  desktop_.on_process_events = nullptr;
  EXPECT_TRUE(desktop_.boxes.empty());
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  // The two lines before the summary. Step 7 comes after message 1 is written, and of the five
  // messages within the size limit four remain: 2, 3, 5 and 6.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end() - 1),
            (std::vector<std::string>{"WARN: Export stopped: 4 messages were not exported.",
                                      "INFO: 1 message has been exported to " + dir_ + "."}));
  EXPECT_EQ(log.back().rfind("INFO: Summary: 1 exported; left out: 1 too large; 4 not exported (stopped); ", 0), 0u)
      << log.back();
  EXPECT_EQ(Files(), std::vector<std::string>{"1.eml"});
  form_->close();
  EXPECT_EQ(form_->SkipPriorToDate, 0) << "a stopped export never moves the filter";
}

TEST_F(DovecotExportTest, EscDuringARunClosesTheWindowAndTheRunFinishesOnTheClosedConnection) {
  OneMessageAtATime();  // the window handles events after every message
  FilterFollowsExports();
  // Queued before the run, because the question comes up inside it, while Export() has not yet
  // returned.
  desktop_.answers.push_back(mbYes);  // "Still connected": leave
  int steps = 0;
  desktop_.on_process_events = [&] {
    // Step 8 is the second of the export pass, so messages 1 and 2 are written and 3, 5 and 6 are
    // not.
    if (++steps == 8) QTest::keyClick(form_.get(), Qt::Key_Escape);
  };
  Export();
  desktop_.on_process_events = nullptr;
  ASSERT_FALSE(desktop_.boxes.empty());
  EXPECT_EQ(desktop_.boxes[0].caption, "Still connected");
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(form_->Imap().Connected());
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "WARN: Export stopped: 3 messages were not exported.");
  EXPECT_EQ(log[log.size() - 2], "INFO: 2 messages have been exported to " + dir_ + ".");
  EXPECT_EQ(Files(), (std::vector<std::string>{"1.eml", "2.eml"}));
  EXPECT_EQ(desktop_.quits, 1) << "the program ends when the export's handler returns";
  EXPECT_EQ(form_->SkipPriorToDate, 0) << "the window closed while the export ran";
}

TEST_F(DovecotExportTest, ClosingTheWindowDuringTheListPassAsksAsEscDoesThenEndsTheProgram) {
  OneMessageAtATime();  // the window handles events after every message
  desktop_.modal_boxes = true;
  desktop_.answers.push_back(mbYes);  // "Still connected": leave
  int steps = 0;
  desktop_.on_process_events = [&] {
    // Step 2 of the six in the list pass, so nothing has been exported and no directory has been
    // made.
    if (++steps == 2) form_->close();  // the frame's close button in the middle of the list pass
  };
  bool hung = false;
  // The export starts from inside a running event loop, so that exec() returning shows that
  // closing the window ended the program.
  QTimer::singleShot(0, form_.get(), [this] { Export(); });
  // A watchdog of 20 seconds: if the loop is still running by then, it is made to return and the
  // test fails instead of blocking the suite.
  QTimer::singleShot(20000, form_.get(), [&] {
    hung = true;
    QCoreApplication::exit(1);
  });
  QApplication::exec();
  desktop_.on_process_events = nullptr;
  EXPECT_FALSE(hung) << "the event loop went on with no window";
  EXPECT_FALSE(form_->isVisible());
  ASSERT_EQ(desktop_.boxes.size(), 1u);
  EXPECT_EQ(desktop_.boxes[0].caption, "Still connected");
  EXPECT_EQ(desktop_.boxes[0].text, "An export is running. Stop it, disconnect and leave?");
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(DovecotExportTest, AnEmptyExportLeavesTheFilterWhereItWas) {
  FilterFollowsExports();
  // Later than every message date, so the filter turns away the dated messages 1, 3 and 5; the
  // undated ones and the oversized one are left out on other grounds.
  const platform::DateTime future = platform::EncodeDateTime({2040, 1, 1});
  form_->SkipPriorToDate = future;
  Export();
  EXPECT_FALSE(fs::exists(dir_));
  // The summary is the last line, so the report on older messages stands just before it.
  EXPECT_EQ(Log()[Log().size() - 2], "INFO: 3 messages older than " +
                                         exporter::FormatEditableDateTime(form_->Locale(), future) +
                                         " were not exported.");
  form_->close();
  EXPECT_EQ(form_->SkipPriorToDate, future);
}

TEST_F(DovecotExportTest, OnlyNewAndUnreadFromTheMenuAndTheFilterMovedToTheStart) {
  form_->SelectFolderByName("Unread");
  form_->edQuillfernDir->setText(QString::fromStdString(dir_));  // choosing a folder proposes another directory
  FilterFollowsExports();
  form_->miOnlyNew->setChecked(true);
  form_->miLeaveUnread->setChecked(true);
  // This time and the one taken after the run bracket the first export alone. The second run and
  // the closing come later, so a filter moved by either would lie beyond the upper bound.
  const platform::DateTime before = platform::Now();
  Export();
  const platform::DateTime after = platform::Now();
  ASSERT_TRUE(desktop_.boxes.empty()) << desktop_.boxes[0].text;
  // With only-new on, the export also keeps .quillfern-state in the directory, which the runs
  // without the option do not list.
  EXPECT_EQ(Files(), (std::vector<std::string>{".quillfern-state", "1.eml", "2.eml"}));
  EXPECT_EQ(SeenFlags(), "--") << "the server is left as it was";

  Export();  // nothing new
  EXPECT_EQ(Log()[Log().size() - 2], "INFO: 2 messages were exported here before and are left out.");
  // No numbered copies: without the option the second run would have added "1 (2).eml" and "2
  // (2).eml".
  EXPECT_EQ(Files(), (std::vector<std::string>{".quillfern-state", "1.eml", "2.eml"}));

  form_->close();
  EXPECT_GE(form_->SkipPriorToDate, before);
  EXPECT_LE(form_->SkipPriorToDate, after) << "the start of the first export, not the closing";
  const std::string settings = test::FileText(SettingsPath());
  for (const char* line : {"LeaveUnread=1", "OnlyNew=1", "SetSkipDateOnExport=1"}) {
    EXPECT_NE(settings.find(line), std::string::npos) << line;
  }
  EXPECT_NE(settings.find("SkipPriorToDate=" + platform::FormatIsoDateTime(form_->SkipPriorToDate)), std::string::npos)
      << settings;
}

}  // namespace
}  // namespace qf::app
