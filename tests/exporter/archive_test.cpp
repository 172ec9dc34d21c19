// One folder's archive below an export root: its place, its identity in the
// root's manifest, its own lock and state, and nothing reached through a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exporter/archive.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "test_certificates.h"

namespace qf::exporter {
namespace {

namespace fs = std::filesystem;

// Missing parent directories are made first, so a test can plant a file deep below a root that
// does not exist yet. Binary mode keeps CRLF as given, and the temporary stream is closed at the
// end of its statement, so the text can be read back as soon as this returns.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With `several` false an eml archive may take the root itself; with true it gets a directory
// named after its folder.
ArchiveIdentity Folder(const std::string& name, ArchiveFormat format, bool several = true) {
  return {.Folder = name, .Delimiter = '/', .Format = format, .Several = several, .Account = "ann@example.org"};
}

class ArchiveTest : public ::testing::Test {
 protected:
  // The root lies one level below the temporary directory and is not created here, so a test can
  // also see what lands beside it.
  std::string Root() const { return temp_.Path() + "/root"; }
  test::TempDir temp_;
};

TEST_F(ArchiveTest, EachFolderAndFormatHasAPlaceOfItsOwn) {
  // The cases share one root and run in order, so each archive is placed among the manifest
  // entries of those before it. For mbox, Path names the file and Directory the one that contains
  // it; for the other formats both are the same.
  const struct {
    ArchiveIdentity identity;
    std::string directory, path;
  } cases[] = {
      {Folder("INBOX/Sent", ArchiveFormat::kEml), "/INBOX/Sent", "/INBOX/Sent"},
      {Folder("INBOX/Outbox", ArchiveFormat::kEml, false), "", ""},
      {Folder("INBOX/Drafts", ArchiveFormat::kMaildir, false), "/INBOX/Drafts", "/INBOX/Drafts"},
      {Folder("INBOX/Sent", ArchiveFormat::kMbox), "/INBOX", "/INBOX/Sent.mbox"},
      {Folder("..", ArchiveFormat::kMbox), "", "/%2E..mbox"},
      {Folder("..", ArchiveFormat::kMaildir), "/%2E.", "/%2E."},
  };
  for (const auto& c : cases) {
    Archive archive(Root(), c.identity);
    EXPECT_EQ(archive.Directory(), Root() + c.directory) << c.identity.Folder;
    EXPECT_EQ(archive.Path(), Root() + c.path) << c.identity.Folder;
    archive.Create();
    EXPECT_TRUE(fs::is_directory(archive.Directory()));
  }
  // Read from disk after the last Create. Its paths are relative to the root, with "." for the
  // root itself.
  const ArchiveManifest manifest(Root());
  ASSERT_NE(manifest.AtPath("%2E..mbox"), nullptr);
  EXPECT_EQ(manifest.AtPath("%2E..mbox")->Folder, "..");
  EXPECT_EQ(manifest.AtPath(".")->Folder, "INBOX/Outbox");
  // INBOX/Sent has an eml and an mbox archive by now, so the folder name alone would not settle
  // which entry is meant.
  EXPECT_EQ(manifest.ForFolder("INBOX/Sent", ArchiveFormat::kMbox)->Path, "INBOX/Sent.mbox");
  // Everything stayed below the root.
  for (const auto& entry : fs::recursive_directory_iterator(temp_.Path())) {
    EXPECT_TRUE(entry.path().string().starts_with(Root())) << entry.path();
  }
}

TEST_F(ArchiveTest, AnotherFolderOrFormatIsNeverWrittenIntoAnArchive) {
  // The temporary archive is gone after this line; what refuses the next one is what Create left
  // on disk.
  Archive(Root(), Folder("Work", ArchiveFormat::kMaildir)).Create();
  try {
    // The constructor itself must throw, before anything of the second format is created.
    Archive(Root(), Folder("Work", ArchiveFormat::kEml));
    ADD_FAILURE() << "an eml archive was put where a Maildir lies";
  } catch (const platform::Error& e) {
    EXPECT_EQ(std::string(e.what()), Root() + "/Work holds the maildir archive of folder Work; folder Work is not "
                                              "written there as eml. Choose another directory.");
  }
  // One folder's message files in the root: another folder's go beside them.
  Archive inbox(Root(), Folder("INBOX", ArchiveFormat::kEml, false));
  // Create has to come before `sent` is constructed: it claims the root for INBOX, which pushes
  // Sent into a directory of its own.
  inbox.Create();
  Archive sent(Root(), Folder("Sent", ArchiveFormat::kEml, false));
  EXPECT_EQ(sent.Directory(), Root() + "/Sent");
  EXPECT_EQ(sent.Notice(), Root() + " holds the archive of folder INBOX, so folder Sent is exported into " + Root() +
                               "/Sent.");
  EXPECT_EQ(Archive(Root(), Folder("INBOX", ArchiveFormat::kEml, false)).Directory(), Root());
  sent.Create();
  EXPECT_EQ(Archive(Root(), Folder("Sent", ArchiveFormat::kEml, true)).Directory(), Root() + "/Sent")
      << "one archive of a folder and format below a root";
  Archive(Root(), Folder("Drafts", ArchiveFormat::kEml, true)).Create();
  EXPECT_EQ(Archive(Root(), Folder("Drafts", ArchiveFormat::kEml, false)).Directory(), Root() + "/Drafts");
  // An earlier version's state, without a manifest line, says the same.
  const std::string old_root = temp_.Path() + "/old";
  WriteFile(old_root + "/.quillfern-state", "Quillfern export state 1\nfolder INBOX\nuidvalidity 7\nuids 1:3\n");
  EXPECT_EQ(Archive(old_root, Folder("Sent", ArchiveFormat::kEml, false)).Directory(), old_root + "/Sent");
  Archive again(old_root, Folder("INBOX", ArchiveFormat::kEml, false));
  // The UIDVALIDITY matches the planted 7, so the old range 1:3 still counts and UID 2 is known.
  EXPECT_TRUE(again.OpenState(7)->Contains(2));
}

TEST_F(ArchiveTest, MboxFilesOfOneDirectoryHaveTheirOwnLockAndState) {
  Archive work(Root(), Folder("Work", ArchiveFormat::kMbox));
  Archive sent(Root(), Folder("Sent", ArchiveFormat::kMbox));
  work.Create();
  sent.Create();
  work.Lock(0);
  sent.Lock(0);  // no wait for the other mbox
  EXPECT_TRUE(fs::exists(Root() + "/.Work.mbox.lock"));
  // `work` still holds its lock here, so a second archive for the same mbox file finds it busy at
  // once.
  Archive work_again(Root(), Folder("Work", ArchiveFormat::kMbox));
  EXPECT_THROW(work_again.Lock(0), platform::DirectoryBusyError);
  // The state that mbox files once shared in their directory is taken over.
  WriteFile(Root() + "/.quillfern-state", "Quillfern export state 1\nfolder Work\nuidvalidity 5\nuids 1:3\n");
  std::unique_ptr<ExportState> state = work.OpenState(5);
  EXPECT_TRUE(state->Contains(3));
  state->Record(4);
  // Recording 4 extends 1:3 to 1:4. The file is read while `state` is still open, so Record itself
  // must have written it, along with the format and account lines that the shared file lacked.
  EXPECT_EQ(ReadFile(Root() + "/.Work.mbox.state"),
            "Quillfern export state 1\nformat mbox\naccount ann@example.org\nfolder Work\nuidvalidity 5\nuids 1:4\n");
}

TEST_F(ArchiveTest, ALinkWhereAnArchiveFileShouldBeIsRefusedAndItsTargetKept) {
  const std::string target = temp_.Path() + "/precious";
  WriteFile(target, "A 0\n");
  const struct {
    ArchiveFormat format;
    std::string link;
  } cases[] = {
      {ArchiveFormat::kMbox, "INBOX.mbox"},
      {ArchiveFormat::kMbox, ".INBOX.mbox.length"},
      {ArchiveFormat::kMbox, ".INBOX.mbox.lock"},
      {ArchiveFormat::kEml, "INBOX/.quillfern-state"},
      {ArchiveFormat::kEml, "INBOX/.quillfern-lock"},
      {ArchiveFormat::kMaildir, "INBOX/cur"},
  };
  for (const auto& c : cases) {
    // Removing the root deletes the previous case's link but not the file it points to.
    fs::remove_all(Root());
    fs::create_directories(Root() + "/INBOX");
    fs::create_symlink(target, Root() + "/" + c.link);
    // Constructed outside the expectation, so the refusal has to come from one of the steps below.
    Archive archive(Root(), Folder("INBOX", c.format));
    // Different links are met by different steps, so all four run in the order of an export and
    // the first refusal ends the block.
    EXPECT_ANY_THROW({
      archive.Create();
      archive.Lock(0);
      archive.OpenState(1)->Record(1);
      archive.OpenStore();
    }) << c.link;
    // Throwing is not enough: a step that wrote through the link first would show here.
    EXPECT_EQ(ReadFile(target), "A 0\n") << c.link;
  }
}

TEST_F(ArchiveTest, AnEarlierLayoutsArchiveIsUsedWhereItIs) {
  WriteFile(Root() + "/Sent/.quillfern-state", "Quillfern export state 1\nfolder INBOX/Sent\nuidvalidity 9\nuids 1\n");
  // Two folder lines in one state file mark a directory that both folders were exported into.
  WriteFile(Root() + "/Merged/.quillfern-state",
            "Quillfern export state 1\nfolder A/Merged\nuidvalidity 9\nfolder INBOX/Merged\nuidvalidity 9\n");
  Archive sent(Root(), Folder("INBOX/Sent", ArchiveFormat::kEml));
  EXPECT_EQ(sent.Directory(), Root() + "/Sent");
  EXPECT_NE(sent.Notice().find("an earlier version made at " + Root() + "/Sent is used where it is"),
            std::string::npos);
  sent.Create();
  EXPECT_EQ(Archive(Root(), Folder("INBOX/Sent", ArchiveFormat::kEml)).Directory(), Root() + "/Sent");
  // A directory that two folders shared is left to them; each gets its own.
  EXPECT_EQ(Archive(Root(), Folder("INBOX/Merged", ArchiveFormat::kEml)).Directory(), Root() + "/INBOX/Merged");
  // Message files of an earlier Maildir export are found for only-new.
  WriteFile(Root() + "/Box/cur/1.h:2,S", "Message-ID: <a@x>\r\n\r\nx\r\n");
  // This message has no Message-ID, so it can be matched only by its bytes.
  WriteFile(Root() + "/Box/new/2.h", "Subject: b\r\n\r\ny\r\n");
  std::optional<ExistingMessages> existing = Archive(Root(), Folder("Box", ArchiveFormat::kMaildir)).ExistingFiles();
  ASSERT_TRUE(existing);
  // The size must match along with the id: the planted file has 17 + 2 + 2 + 3 = 24 bytes, so 5 is
  // refused. The refusal does not use the message up, as the next call still takes it.
  EXPECT_FALSE(existing->TakeMessageId("<a@x>", 5));
  EXPECT_TRUE(existing->TakeMessageId("<a@x>", 24));
  EXPECT_TRUE(existing->TakeBytes("Subject: b\r\n\r\ny\r\n"));
}

}  // namespace
}  // namespace qf::exporter
