// What an export directory remembers of each folder: UID sets and the state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exporter/export_state.h"
#include "exporter/uid_set.h"
#include "file_text.h"
#include "platform/error.h"
#include "test_certificates.h"

namespace qf::exporter {
namespace {

// Text() gives the one canonical form: ascending, duplicates once, neighbours joined into
// first:last. Adding 1, 3, 5, 7, then 2 and 6 shows that a late number can close a gap: 2 joins 1
// and 3 to 1:3, and 6 joins 5 and 7 to 5:7. The pair ending in 4294967295 sits at the top of 32
// bits, where a neighbour test that computes uid + 1 would wrap to 0.
TEST(UidSetTest, KeepsRangesWhateverTheOrderOfAdding) {
  const struct {
    std::vector<std::uint32_t> added;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{1, 2, 3, 5, 4}, "1:5"},
      {{10, 8, 9, 20}, "8:10,20"},
      {{7, 7, 3}, "3,7"},
      {{4294967295u, 4294967294u, 1}, "1,4294967294:4294967295"},
      {{1, 3, 5, 7, 2, 6}, "1:3,5:7"},
  };
  for (const auto& c : cases) {
    UidSet set;
    for (const std::uint32_t uid : c.added) set.Add(uid);
    EXPECT_EQ(set.Text(), c.text);
    for (const std::uint32_t uid : c.added) EXPECT_TRUE(set.Contains(uid)) << c.text << " " << uid;
  }
  UidSet set;
  // AddText adds to what the set holds instead of replacing it. After "2:4,9" the text "5:8,1"
  // fills the gap between 4 and 9 and touches 2 from below, so a single range 1:9 is left.
  ASSERT_TRUE(set.AddText("2:4,9"));
  for (const std::uint32_t absent : {1u, 5u, 8u, 10u}) EXPECT_FALSE(set.Contains(absent)) << absent;
  EXPECT_TRUE(set.AddText("5:8,1"));
  EXPECT_EQ(set.Text(), "1:9");
}

TEST(UidSetTest, TextsThatAreNoSetAddNothing) {
  // Some of these begin with a valid part, such as the 1 in "1,,2", so Empty() proves that a text
  // is taken whole or not at all. 0 is no UID, 5:1 runs backwards and 99999999999 does not fit in
  // 32 bits.
  for (const char* text : {"a", "1,,2", "0", "1,", "5:1", "1:", "-3", "1:99999999999", " 1"}) {
    UidSet set;
    EXPECT_FALSE(set.AddText(text)) << text;
    EXPECT_TRUE(set.Empty()) << text;
  }
}

class ExportStateTest : public ::testing::Test {
 protected:
  std::string File() const { return test::FileText(dir_.Path() + "/" + ExportState::kFileName); }
  void Write(const std::string& text) const {
    // The unnamed stream truncates the old file and closes at the end of the statement, so the
    // text is on disk before a test constructs its ExportState. Binary mode keeps the bytes as
    // given.
    std::ofstream(dir_.Path() + "/" + ExportState::kFileName, std::ios::binary) << text;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  test::TempDir dir_;
};

TEST_F(ExportStateTest, WrittenMessagesAreOnDiskAtOnceAndReadBack) {
  {
    ExportState state(dir_.Path(), "INBOX", "1700");
    EXPECT_FALSE(state.Renumbered());
    EXPECT_TRUE(Entries().empty()) << "nothing is written before a message is";
    // The first Record writes the heading, the folder block and a "uids" line; the second only
    // appends "uid 6" behind it.
    state.Record(5);
    state.Record(6);
    EXPECT_EQ(File(), "Quillfern export state 1\nfolder INBOX\nuidvalidity 1700\nuids 5\nuid 6\n");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{ExportState::kFileName}) << "no temporary file is left";
  ExportState again(dir_.Path(), "INBOX", "1700");
  EXPECT_TRUE(again.Contains(5) && again.Contains(6));
  EXPECT_FALSE(again.Contains(7));
  // The first Record of a new object rewrites the file: 5 and 6 as read back and the new 7 become
  // one range.
  again.Record(7);
  EXPECT_EQ(File(), "Quillfern export state 1\nfolder INBOX\nuidvalidity 1700\nuids 5:7\n") << "compacted";
}

// A killed run's intents: recorded when the archive holds the message, dropped
// when it does not, and gone from the file once settled.
TEST_F(ExportStateTest, IntentsAKilledRunLeftAreSettledByWhatTheArchiveHolds) {
  {
    ExportState state(dir_.Path(), "INBOX", "9");
    state.Record(1);
    state.Intend(2, "120 2.eml");
    // The token holds spaces itself, so on reading everything after the UID belongs to it.
    state.Intend(3, "80 3 (2).eml");
    state.Intend(4, "10 4.eml");
    state.Record(4);  // its intent was settled in the same run
  }
  EXPECT_EQ(File(), "Quillfern export state 1\nfolder INBOX\nuidvalidity 9\nuids 1\nintent 2 120 2.eml\n"
                    "intent 3 80 3 (2).eml\nintent 4 10 4.eml\nuid 4\n");
  // Intents noted under UIDVALIDITY 9 say nothing about UIDs of numbering 10, so none is settled
  // here even though the callback agrees to everything. The file must also stay as it is, because
  // the next object still needs those intents.
  ExportState other_numbering(dir_.Path(), "INBOX", "10");
  EXPECT_EQ(other_numbering.Reconcile([](const std::string&) { return true; }), 0);
  ExportState again(dir_.Path(), "INBOX", "9");
  std::vector<std::string> asked;
  // Only open intents are asked about, in file order: 2 and 3, but not 4, whose "uid 4" line
  // follows its intent. The result counts the intents that were recorded, here just UID 3.
  EXPECT_EQ(again.Reconcile([&](const std::string& token) {
    asked.push_back(token);
    return token == "80 3 (2).eml";
  }),
            1);
  EXPECT_EQ(asked, (std::vector<std::string>{"120 2.eml", "80 3 (2).eml"}));
  EXPECT_TRUE(again.Contains(3));
  EXPECT_FALSE(again.Contains(2));
  // Reconcile rewrites the file by itself, without a Record: 1 and 4 from before plus the
  // confirmed 3 give 1,3:4, and no intent line is left.
  EXPECT_EQ(File(), "Quillfern export state 1\nfolder INBOX\nuidvalidity 9\nuids 1,3:4\n");
}

TEST_F(ExportStateTest, OtherFoldersAreKeptAndNamesMayHoldAnything) {
  // The format has one entry per line, so a raw line break in a name would split its folder line.
  // The file holds it as a backslash and an n, and a backslash as two.
  const std::string odd = "Work\\2026\nnew line";
  {
    ExportState state(dir_.Path(), odd, "9");
    state.Record(3);
  }
  {
    ExportState state(dir_.Path(), "INBOX", "1700");
    state.Record(1);
  }
  EXPECT_EQ(File(),
            "Quillfern export state 1\nfolder Work\\\\2026\\nnew line\nuidvalidity 9\nuids 3\n"
            "folder INBOX\nuidvalidity 1700\nuids 1\n");
  ExportState state(dir_.Path(), odd, "9");
  EXPECT_TRUE(state.Contains(3));
  EXPECT_FALSE(state.Contains(1));
}

TEST_F(ExportStateTest, ARenumberedFolderStartsAfresh) {
  // In IMAP a changed UIDVALIDITY means that old UIDs may now name other messages. Keeping 1:50
  // would skip mail never exported, so the first Record replaces the folder's block.
  Write("Quillfern export state 1\nfolder INBOX\nuidvalidity 1700\nuids 1:50\n");
  ExportState state(dir_.Path(), "INBOX", "1800");
  EXPECT_TRUE(state.Renumbered());
  EXPECT_FALSE(state.Contains(1));
  state.Record(2);
  EXPECT_EQ(File(), "Quillfern export state 1\nfolder INBOX\nuidvalidity 1800\nuids 2\n");
}

TEST_F(ExportStateTest, ALineCutShortByACrashIsPassedOver) {
  // Without its line end, "uid 1" may be the start of 10 or 17. Complete lines before it still
  // count.
  Write("Quillfern export state 1\nfolder INBOX\nuidvalidity 1700\nuids 2:3\nuid 4\nuid 5\nuid 1");
  ExportState state(dir_.Path(), "INBOX", "1700");
  EXPECT_TRUE(state.Contains(5));
  EXPECT_FALSE(state.Contains(1)) << "the last line is '1' of a longer UID, cut short";
  EXPECT_FALSE(state.Contains(6));
}

TEST_F(ExportStateTest, AnEmptyOrCutShortFileIsReadForWhatItHoldsWithAWarning) {
  // A file that stops anywhere inside the heading, even just before its line end, counts as cut
  // short and not as foreign. In the last case the finished "uids 2" line is used and the
  // unfinished "uid 3" is not.
  const struct {
    const char* text;
    bool holds_two;
  } cases[] = {{"", false},
               {"Quillfern exp", false},
               {"Quillfern export state 1", false},
               {"Quillfern export state 1\nfolder INBOX\nuidvalidity 1700\nuids 2\nuid 3", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write(c.text);
    ExportState state(dir_.Path(), "INBOX", "1700");
    EXPECT_NE(state.Warning().find("was cut short"), std::string::npos);
    EXPECT_EQ(state.Contains(2), c.holds_two);
    EXPECT_FALSE(state.Contains(3));
    state.Record(4);  // and the next message rewrites it whole
    ExportState again(dir_.Path(), "INBOX", "1700");
    EXPECT_TRUE(again.Contains(4));
    EXPECT_EQ(again.Warning(), "");
  }
}

TEST_F(ExportStateTest, AFileOfAnotherKindIsNeitherReadNorReplaced) {
  // This text is no beginning of the heading, unlike "Quillfern exp" above, so the constructor
  // throws before anything is written and the user's file survives.
  Write("Subject: a message that took this name\r\n\r\nbody\r\n");
  EXPECT_THROW(ExportState(dir_.Path(), "INBOX", "1700"), platform::Error);
  EXPECT_EQ(File(), "Subject: a message that took this name\r\n\r\nbody\r\n");
}

}  // namespace
}  // namespace qf::exporter
