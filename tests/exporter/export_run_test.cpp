// One export run over a peer in memory: what the list pass learns decides what
// the export pass asks for, by UID, and what it writes.
#include "exporter/export_run.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "file_text.h"
#include "memory_byte_source.h"
#include "platform/plain_socket_handler.h"
#include "test_certificates.h"

namespace qf::exporter {
namespace {

class Log final : public ExportObserver {
 public:
  void LogInfo(const std::string& text) override { lines.push_back("INFO: " + text); }
  void LogWarning(const std::string& text) override { lines.push_back("WARN: " + text); }
  void BeginProgress(const std::string&, int, int) override {}
  void StepProgress(int) override {}
  void EndProgress() override {}
  std::vector<std::string> lines;
};

std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

// A client with INBOX (`exists` messages) selected over a peer in memory that
// answers the next commands (the list and export passes) with `answers`.
class ExportRunTest : public ::testing::Test {
 protected:
  void Select(int exists, const std::vector<std::string>& answers, const std::string& validity = "") {
    auto source = std::make_unique<platform::MemoryByteSource>("* PREAUTH hi\r\n", 7,
                                                               platform::MemoryByteSource::AtEnd::kSilence);
    peer_ = source.get();
    peer_->QueueAnswer("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n");
    peer_->QueueAnswer("* " + std::to_string(exists) + " EXISTS\r\n" + validity + "C2 OK [READ-WRITE] done\r\n");
    for (const std::string& answer : answers) peer_->QueueAnswer(answer);
    handler_.Attach(std::move(source));
    client_.SetIOHandler(&handler_);
    client_.LeaveUnread = true;
    client_.Connect(true);
    ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  }

  platform::PlainSocketHandler handler_;
  imap::ImapClient client_;
  platform::MemoryByteSource* peer_ = nullptr;
  test::TempDir dir_;
  Log log_;
};

TEST_F(ExportRunTest, TheExportPassAsksForTheListedUidsAndLeavesOutAMessageWithoutOne) {
  const std::string header = "Subject: s\r\nDate: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\n";
  const std::string message = header + "body\r\n";
  // Without a date filter the list asks UID and size alone.
  Select(3, {"* 1 FETCH (UID 40 RFC822.SIZE " + std::to_string(message.size()) +
                 ")\r\n* 2 FETCH (RFC822.SIZE 9)\r\n* 3 FETCH (UID 42 RFC822.SIZE 90000000)\r\nC3 OK done\r\n",
             "* 1 FETCH (UID 40 FLAGS () BODY[] " + Literal(message) + ")\r\nC4 OK done\r\n"});
  {
    ExportRun run(client_, log_, LocaleFormats(), {.FileNamePattern = "%UID%.eml", .ExactCopy = true}, 1);
    EXPECT_EQ(run.Run(dir_.Path()), 1);
    EXPECT_EQ(test::FileText(dir_.Path() + "/40.eml"), message);
    const std::string sent = peer_->Written();
    EXPECT_EQ(sent.substr(sent.find("C3 ")),
              "C3 FETCH 1:3 (UID RFC822.SIZE)\r\n"
              "C4 UID FETCH 40 (UID FLAGS BODY.PEEK[])\r\n");
    // Message 3 is complete with its response; message 2 waits for the end of the reply for its UID.
    EXPECT_EQ(log_.lines[0].rfind("WARN: Size of message #3 ", 0), 0u) << log_.lines[0];
    EXPECT_EQ(log_.lines[1], "WARN: Could not retrieve message #2: the server gave no UID for it.");
    EXPECT_EQ(run.Counts().Failed, 1);
    EXPECT_EQ(run.Counts().TooLarge, 1);
  }
  EXPECT_EQ(client_.MessageSizeLimit, 0u) << "the run's limit ends with it";
}

// A server that leaves RFC822.SIZE out still has its message exported: the
// size then counts as unknown, and nothing is said that is not so. One that
// sends the UID after the message's data has it exported too.
TEST_F(ExportRunTest, AMessageListedWithoutItsSizeOrAnsweredWithItsUidLastIsExported) {
  const std::string message = "Subject: s\r\n\r\nbody\r\n";
  Select(2, {"* 1 FETCH (UID 40)\r\n* 2 FETCH (UID 41 RFC822.SIZE " + std::to_string(message.size()) +
                 ")\r\nC3 OK done\r\n",
             "* 1 FETCH (UID 40 FLAGS () BODY[] " + Literal(message) + ")\r\n* 2 FETCH (FLAGS () BODY[] " +
                 Literal(message) + " UID 41)\r\nC4 OK done\r\n"});
  ExportRun run(client_, log_, LocaleFormats(), {.FileNamePattern = "%UID%.eml", .ExactCopy = true}, 1);
  EXPECT_EQ(run.Run(dir_.Path()), 2);
  EXPECT_EQ(test::FileText(dir_.Path() + "/40.eml"), message);
  EXPECT_EQ(test::FileText(dir_.Path() + "/41.eml"), message);
  EXPECT_EQ(run.Warnings(), 0);
  EXPECT_TRUE(run.Complete());
  for (const std::string& line : log_.lines) EXPECT_EQ(line.rfind("WARN", 0), std::string::npos) << line;
}

// Only-new records in the archive's state when a run went through whole,
// for whoever asks when the backup last ran; a run with a failure does not.
TEST_F(ExportRunTest, ARunThatWentThroughRecordsWhenItRan) {
  const std::string message = "Subject: s\r\n\r\nbody\r\n";
  const std::string listed = "* 1 FETCH (UID 40 RFC822.SIZE " + std::to_string(message.size()) + ")\r\n";
  Select(1, {listed + "C3 OK done\r\n", "* 1 FETCH (UID 40 FLAGS () BODY[] " + Literal(message) + ")\r\nC4 OK done\r\n"},
         "* OK [UIDVALIDITY 7] x\r\n");
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  {
    ExportRun run(client_, log_, LocaleFormats(), {.FileNamePattern = "%UID%.eml", .OnlyNew = true}, 1);
    EXPECT_EQ(run.Run(dir_.Path()), 1);
  }
  const auto completed = [&] { return ExportState(dir_.Path(), "INBOX", "7").LastCompleted(); };
  const std::int64_t first = completed();
  EXPECT_GE(first, before);
  // A run whose message cannot be fetched leaves the time as it was.
  Select(2, {listed + "* 2 FETCH (UID 41 RFC822.SIZE 9)\r\nC3 OK done\r\n", "C4 NO not now\r\n"},
         "* OK [UIDVALIDITY 7] x\r\n");
  ExportRun run(client_, log_, LocaleFormats(), {.FileNamePattern = "%UID%.eml", .OnlyNew = true}, 1);
  run.Run(dir_.Path());
  EXPECT_FALSE(run.Complete());
  EXPECT_EQ(completed(), first);
}

TEST_F(ExportRunTest, ASizeLimitOfNoneExportsTheLargestMessages) {
  const std::string message = "Subject: big\r\n\r\nbody\r\n";
  // Listed at 100 MiB: the limit of 0 lets it through, and its data is not held against its listed size.
  Select(1, {"* 1 FETCH (UID 7 RFC822.SIZE 104857600)\r\nC3 OK done\r\n",
             "* 1 FETCH (UID 7 FLAGS () BODY[] " + Literal(message) + ")\r\nC4 OK done\r\n"});
  ExportRun run(client_, log_, LocaleFormats(), {.ExactCopy = true, .MaxMessageSize = 0}, 1);
  EXPECT_EQ(run.Run(dir_.Path()), 1);
  EXPECT_EQ(test::FileText(dir_.Path() + "/1.eml"), message);
  EXPECT_EQ(run.Counts().TooLarge, 0);
}

// With a date filter the list asks the Date field alone, and the export pass
// only what is newer.
TEST_F(ExportRunTest, WithADateFilterTheListAsksTheDateFieldAlone) {
  const std::string newer = "Date: Tue, 1 Dec 2026 09:00:00 +0000\r\n\r\n";
  const std::string older = "Date: Mon, 1 Dec 2025 09:00:00 +0000\r\n\r\n";
  const std::string message = "Subject: new\r\n" + newer + "body\r\n";
  Select(2, {"* 1 FETCH (UID 5 RFC822.SIZE 40 BODY[HEADER.FIELDS (DATE)] " + Literal(newer) +
                 ")\r\n* 2 FETCH (UID 6 RFC822.SIZE 40 BODY[HEADER.FIELDS (DATE)] " + Literal(older) +
                 ")\r\nC3 OK done\r\n",
             "* 1 FETCH (UID 5 FLAGS () BODY[] " + Literal(message) + ")\r\nC4 OK done\r\n"});
  const platform::DateTime june = platform::EncodeDateTime({.year = 2026, .month = 6, .day = 1});
  ExportRun run(client_, log_, LocaleFormats(), {.SkipPriorToDate = june, .ExactCopy = true}, 1);
  EXPECT_EQ(run.Run(dir_.Path()), 1);
  const std::string sent = peer_->Written();
  EXPECT_EQ(sent.substr(sent.find("C3 ")),
            "C3 FETCH 1:2 (UID RFC822.SIZE BODY.PEEK[HEADER.FIELDS (DATE)])\r\n"
            "C4 UID FETCH 5 (UID FLAGS BODY.PEEK[])\r\n");
  EXPECT_EQ(run.Counts().OlderThanFilter, 1);
}

// Two messages under one UID are the server's fault: one is exported, and the
// run says so and counts a warning.
TEST_F(ExportRunTest, AUidListedForTwoMessagesIsWarnedAbout) {
  const std::string message = "Subject: s\r\n\r\nbody\r\n";
  const std::string size = std::to_string(message.size());
  Select(3, {"* 1 FETCH (UID 7 RFC822.SIZE " + size + ")\r\n* 2 FETCH (UID 7 RFC822.SIZE " + size +
                 ")\r\n* 3 FETCH (UID 8 RFC822.SIZE " + size + ")\r\n* 3 FETCH (UID 8 RFC822.SIZE " + size +
                 ")\r\nC3 OK done\r\n",
             "* 1 FETCH (UID 7 FLAGS () BODY[] " + Literal(message) + ")\r\n* 3 FETCH (UID 8 FLAGS () BODY[] " +
                 Literal(message) + ")\r\nC4 OK done\r\n"});
  ExportRun run(client_, log_, LocaleFormats(), {.ExactCopy = true}, 1);
  EXPECT_EQ(run.Run(dir_.Path()), 2);
  EXPECT_EQ(log_.lines[0], "WARN: The server listed UID 7 twice; one message was exported.");
  EXPECT_EQ(run.Warnings(), 1) << "UID 8 was only answered twice";
}

// A connection lost in the list pass: the list is read again from its start
// with the numbers the folder has now (a message went meanwhile), so that no
// message is passed over.
TEST_F(ExportRunTest, AListCutByALostConnectionIsReadAgainWithTheFoldersNewNumbers) {
  const std::string message = "Subject: s\r\n\r\nbody\r\n";
  const std::string size = std::to_string(message.size());
  const auto listed = [&](int n, int uid) {
    return "* " + std::to_string(n) + " FETCH (UID " + std::to_string(uid) + " RFC822.SIZE " + size + ")\r\n";
  };
  Select(4, {listed(1, 10) + listed(2, 11) + "C3 OK done\r\n", "* 3 FETCH (UID 12 RFC8"});
  peer_->SetAtEnd(platform::MemoryByteSource::AtEnd::kClose);
  platform::MemoryByteSource* again = nullptr;
  ExportSettings settings{.FileNamePattern = "%UID%.eml", .ExactCopy = true, .MessagesPerListFetch = 2};
  SessionSignIns sign_ins;
  sign_ins.Again = [&] {
    // UID 11 was expunged meanwhile: UID 12 is message 2 now.
    auto source = std::make_unique<platform::MemoryByteSource>("* PREAUTH hi\r\n", 7,
                                                               platform::MemoryByteSource::AtEnd::kSilence);
    again = source.get();
    again->QueueAnswer("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n");
    again->QueueAnswer("* 3 EXISTS\r\nC2 OK [READ-WRITE] done\r\n");
    again->QueueAnswer(listed(1, 10) + listed(2, 12) + "C3 OK done\r\n");
    again->QueueAnswer(listed(3, 13) + "C4 OK done\r\n");
    std::string answer;
    for (const int uid : {10, 12, 13})
      answer += "* 1 FETCH (UID " + std::to_string(uid) + " FLAGS () BODY[] " + Literal(message) + ")\r\n";
    again->QueueAnswer(answer + "C5 OK done\r\n");
    handler_.Attach(std::move(source));
    client_.Connect(true);
  };
  ExportRun run(client_, log_, LocaleFormats(), settings, 1, sign_ins);
  EXPECT_EQ(run.Run(dir_.Path()), 3);
  ASSERT_NE(again, nullptr);
  const std::string sent = again->Written();
  EXPECT_EQ(sent.substr(sent.find("C3 ")),
            "C3 FETCH 1:2 (UID RFC822.SIZE)\r\nC4 FETCH 3 (UID RFC822.SIZE)\r\n"
            "C5 UID FETCH 10,12:13 (UID FLAGS BODY.PEEK[])\r\n");
  for (const char* name : {"/10.eml", "/12.eml", "/13.eml"})
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + name)) << name;
  EXPECT_NE(std::find(log_.lines.begin(), log_.lines.end(),
                      "INFO: The message list is read again from its start, as the folder may have changed meanwhile."),
            log_.lines.end());
  EXPECT_EQ(run.Counts().Reconnects, 1);
}

}  // namespace
}  // namespace qf::exporter
