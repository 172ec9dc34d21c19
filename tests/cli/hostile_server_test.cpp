// quillfern-export against a scripted server that lists hostile folder names:
// every archive stays below the export root, names that an earlier layout
// merged get an archive each, and no control byte reaches the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "exporter/archive_manifest.h"
#include "exporter/folder_path.h"
#include "file_text.h"
#include "imap/command_arguments.h"
#include "imap/mutf7.h"
#include "program_run.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace qf::cli {
namespace {

namespace fs = std::filesystem;

struct HostileFolder {
  std::string listed;  // as the LIST line carries it
  std::string name;    // decoded
};

// Dot-relative, empty, absolute, control bytes, names an earlier layout put
// into one directory, and modified UTF-7.
const std::vector<HostileFolder> kFolders = {
    {"\"..\"", ".."},
    {"\".\"", "."},
    {"\"\"", ""},
    {"\"/etc\"", "/etc"},
    {"\"INBOX/..\"", "INBOX/.."},
    {"{11}\r\n\x1B[31mred\a\r\n", "\x1B[31mred\a\r\n"},
    {"\"A/B\"", "A/B"},
    {"\"A-B\"", "A-B"},
    {"\"A:B\"", "A:B"},
    {"\"INBOX/Sent\"", "INBOX/Sent"},
    {"\"Sent\"", "Sent"},
    {"\"&AOk-t&AOk-\"", "\xC3\xA9t\xC3\xA9"},
};

std::string Literal(const std::string &text) { return "{" + std::to_string(text.size()) + "}\r\n" + text; }

std::string Message(std::size_t i) {
  return "Subject: folder " + std::to_string(i) + "\r\n\r\nbody " + std::to_string(i) + "\r\n";
}

// Greeting, log-in, the folder list, then each folder with one message.
// The greeting, LOGIN and the two CAPABILITY commands after it: the next tag is
// C4.
void ScriptLogin(test::ScriptedServer &peer) {
  peer.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n").Expect("C1 LOGIN alice secret").Send("C1 OK done\r\n");
  peer.Expect("C2 CAPABILITY").Send("C2 OK done\r\n").Expect("C3 CAPABILITY").Send("C3 OK done\r\n");
}

// quillfern-export against `peer` (started here), signed in as alice over a
// plain link, with `args` after that; its output goes to files in `temp`.
test::ProgramOutcome RunExport(const test::TempDir &temp, test::ScriptedServer &peer, std::vector<std::string> args) {
  std::ofstream(temp.Path() + "/secret") << "secret\n";
  std::vector<std::string> argv = {
      QF_EXPORT_BINARY, "--host", "127.0.0.1", "--port",          std::to_string(peer.Port()),
      "--plain",        "--user", "alice",     "--password-file", temp.Path() + "/secret"};
  argv.insert(argv.end(), args.begin(), args.end());
  peer.Start();
  return test::WaitProgram(test::SpawnProgram(argv, temp.Path()), temp.Path());
}

// Maildir and mbox ask for the date the server received each message.
void Script(test::ScriptedServer &peer, bool internal_date) {
  ScriptLogin(peer);
  std::string list;
  for (const HostileFolder &f : kFolders) list += "* LIST () \"/\" " + f.listed + "\r\n";
  peer.Expect("C4 LIST \"\" *").Send(list + "C4 OK done\r\n");
  int tag = 5;
  for (std::size_t i = 0; i < kFolders.size(); ++i) {
    const std::string message = Message(i);
    const auto t = [&tag] { return "C" + std::to_string(tag); };
    peer.Expect(t() + " SELECT " + imap::QuoteString(imap::EncodeMailboxName(kFolders[i].name), "name"))
        .Send("* 1 EXISTS\r\n* OK [UIDVALIDITY 3] x\r\n" + t() + " OK done\r\n");
    ++tag;
    peer.Expect(t() + " FETCH 1 (UID RFC822.SIZE)")
        .Send("* 1 FETCH (UID 1 RFC822.SIZE " + std::to_string(message.size()) + ")\r\n" + t() + " OK done\r\n");
    ++tag;
    const std::string date = internal_date ? " INTERNALDATE" : "";
    peer.Expect(t() + " UID FETCH 1 (UID FLAGS" + date + " BODY.PEEK[])")
        .Send("* 1 FETCH (UID 1 FLAGS (\\Seen)" + (internal_date ? date + " \"01-Dec-2026 09:00:00 +0000\"" : "") +
              " BODY[] " + Literal(message) + ")\r\n" + t() + " OK done\r\n");
    ++tag;
  }
  peer.Expect("C" + std::to_string(tag) + " LOGOUT").Send("* BYE\r\nC" + std::to_string(tag) + " OK bye\r\n");
}

TEST(HostileServerTest, EveryFolderGetsAnArchiveOfItsOwnBelowTheRoot) {
  for (const char *format : {"eml", "maildir", "mbox"}) {
    SCOPED_TRACE(format);
    const test::TempDir temp;
    const std::string fence = temp.Path() + "/fence";  // nothing may appear beside the root
    const std::string root = fence + "/root";
    fs::create_directories(root);
    test::ScriptedServer peer;
    Script(peer, std::string(format) != "eml");
    const test::ProgramOutcome o = RunExport(
        temp, peer, {"--all-folders", "--dir", root, "--format", format, "--connections", "1", "--retries", "0"});
    EXPECT_EQ(peer.Finish(), std::vector<std::string>{});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    // Server text stays text on the terminal.
    EXPECT_EQ((o.out + o.err).find_first_of("\x1B\a"), std::string::npos) << o.out << o.err;
    EXPECT_NE(o.out.find("\\x1B[31mred\\x07\\x0D\\x0A"), std::string::npos) << o.out;
    std::set<std::string> beside;
    for (const auto &entry : fs::directory_iterator(fence)) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, std::set<std::string>{"root"});
    // One archive a folder, each holding its own message and nothing else.
    const exporter::ArchiveManifest manifest(root);
    std::set<std::string> paths;
    for (std::size_t i = 0; i < kFolders.size(); ++i) {
      const std::string &name = kFolders[i].name;
      const exporter::ArchiveManifest::Entry *entry =
          manifest.ForFolder(name, *exporter::ArchiveFormatFromName(format));
      ASSERT_NE(entry, nullptr) << name;
      paths.insert(entry->Path);
      std::string path = entry->Path;
      if (path.ends_with(".mbox")) path.resize(path.size() - 5);
      EXPECT_EQ(exporter::FolderFromPath(path, '/'), name);
      const std::string place = root + "/" + entry->Path;
      std::string text;
      if (std::string(format) == "eml") {
        text = test::FileText(place + "/1.eml");
      } else if (std::string(format) == "maildir") {
        for (const auto &file : fs::directory_iterator(place + "/cur")) text += test::FileText(file.path().string());
      } else {
        text = test::FileText(place);
      }
      std::erase(text, '\r');
      EXPECT_NE(text.find("body " + std::to_string(i) + "\n"), std::string::npos) << name << ": " << text;
      for (std::size_t j = 0; j < kFolders.size(); ++j) {
        if (j != i) EXPECT_EQ(text.find("body " + std::to_string(j) + "\n"), std::string::npos) << name;
      }
    }
    EXPECT_EQ(paths.size(), kFolders.size());
  }
}

// Signs a new connection in and opens INBOX (3 messages, UIDVALIDITY 7);
// the next tag is C5.
void ScriptSignIn(test::ScriptedServer &peer) {
  ScriptLogin(peer);
  peer.Expect("C4 SELECT \"INBOX\"").Send("* 3 EXISTS\r\n* OK [UIDVALIDITY 7] x\r\nC4 OK done\r\n");
}

// A message whose transfer breaks every connection is left out after the
// second break, with a warning; the others are exported and the run ends.
TEST(HostileServerTest, AMessageThatBreaksEveryConnectionIsLeftOut) {
  const test::TempDir temp;
  std::string list;
  for (int i = 1; i <= 3; ++i) {
    list += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i) + " RFC822.SIZE " +
            std::to_string(Message(i).size()) + ")\r\n";
  }
  const auto answer = [](int i) {
    return "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i) + " FLAGS () BODY[] " + Literal(Message(i)) +
           ")\r\n";
  };
  const std::string broken = answer(2).substr(0, 40);  // the link breaks inside message 2's literal
  test::ScriptedServer peer;
  ScriptSignIn(peer);
  peer.Expect("C5 FETCH 1:3 (UID RFC822.SIZE)").Send(list + "C5 OK done\r\n");
  peer.Expect("C6 UID FETCH 1:3 (UID FLAGS BODY.PEEK[])").Send(answer(1) + broken).Close().Accept();
  ScriptSignIn(peer);
  peer.Expect("C5 UID FETCH 2:3 (UID FLAGS BODY.PEEK[])").Send(broken).Close().Accept();
  ScriptSignIn(peer);
  peer.Expect("C5 UID FETCH 3 (UID FLAGS BODY.PEEK[])").Send(answer(3) + "C5 OK done\r\n");
  peer.Expect("C6 LOGOUT").Send("* BYE\r\nC6 OK bye\r\n");
  const std::string dir = temp.Path() + "/archive";
  const test::ProgramOutcome o = RunExport(temp, peer, {"--folder", "INBOX", "--dir", dir, "--exact", "--only-new"});
  EXPECT_EQ(peer.Finish(), std::vector<std::string>{});
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE(o.err.find("WARN: Could not retrieve message #2: its transfer "
                       "broke the connection twice (Connection "
                       "closed by the server); it was left out."),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.out.find("Summary: 2 exported;"), std::string::npos) << o.out;
  EXPECT_EQ(test::FileText(dir + "/1.eml"), Message(1));
  EXPECT_EQ(test::FileText(dir + "/3.eml"), Message(3));
  EXPECT_FALSE(fs::exists(dir + "/2.eml"));
  EXPECT_FALSE(fs::exists(dir + "/.quillfern-lock")) << "the lock is given up";
}

// Every message arrived whole, then the server closed before its OK: the
// export is complete, with a warning, and a parent that cannot be opened is
// no folder.
TEST(HostileServerTest, AnExportCompleteBeforeTheServerClosedIsComplete) {
  const test::TempDir temp;
  test::ScriptedServer peer;
  ScriptLogin(peer);
  peer.Expect("C4 LIST \"\" *")
      .Send(
          "* LIST (\\Noselect \\HasChildren) \"/\" \"Caf&AOk-\"\r\n* LIST "
          "(\\NonExistent) \"/\" Gone\r\n"
          "* LIST () \"/\" \"Caf&AOk-/Menu\"\r\nC4 OK done\r\n");
  peer.Expect("C5 SELECT \"Caf&AOk-/Menu\"").Send("* 1 EXISTS\r\n* OK [UIDVALIDITY 7] x\r\nC5 OK done\r\n");
  peer.Expect("C6 FETCH 1 (UID RFC822.SIZE)")
      .Send("* 1 FETCH (UID 1 RFC822.SIZE " + std::to_string(Message(1).size()) + ")\r\nC6 OK done\r\n");
  peer.Expect("C7 UID FETCH 1 (UID FLAGS BODY.PEEK[])")
      .Send("* 1 FETCH (UID 1 FLAGS () BODY[] " + Literal(Message(1)) + ")\r\n")
      .Close();
  const std::string dir = temp.Path() + "/archive";
  const test::ProgramOutcome o =
      RunExport(temp, peer, {"--all-folders", "--dir", dir, "--exact", "--connections", "1"});
  EXPECT_EQ(peer.Finish(), std::vector<std::string>{});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.err.find("WARN: The server closed the connection before it "
                       "confirmed the messages it sent"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(test::FileText(dir + "/Caf\xC3\xA9/Menu/1.eml"), Message(1));
  EXPECT_FALSE(fs::exists(dir + "/Gone"));
}

// A link lost between two folders (at the second SELECT) is taken up again:
// both folders are exported.
TEST(HostileServerTest, ALinkLostBetweenFoldersIsTakenUpAgain) {
  const test::TempDir temp;
  const auto folder = [](test::ScriptedServer &peer, const std::string &name, int tag, int i) {
    const auto t = [&](int n) { return "C" + std::to_string(tag + n); };
    peer.Expect(t(0) + " SELECT \"" + name + "\"")
        .Send("* 1 EXISTS\r\n* OK [UIDVALIDITY 7] x\r\n" + t(0) + " OK done\r\n");
    peer.Expect(t(1) + " FETCH 1 (UID RFC822.SIZE)")
        .Send("* 1 FETCH (UID 1 RFC822.SIZE " + std::to_string(Message(i).size()) + ")\r\n" + t(1) + " OK done\r\n");
    peer.Expect(t(2) + " UID FETCH 1 (UID FLAGS BODY.PEEK[])")
        .Send("* 1 FETCH (UID 1 FLAGS () BODY[] " + Literal(Message(i)) + ")\r\n" + t(2) + " OK done\r\n");
  };
  test::ScriptedServer peer;
  ScriptLogin(peer);
  folder(peer, "A", 4, 1);
  peer.Expect("C7 SELECT \"B\"").Close().Accept();
  ScriptLogin(peer);
  folder(peer, "B", 4, 2);
  peer.Expect("C7 LOGOUT").Send("* BYE\r\nC7 OK bye\r\n");
  const std::string dir = temp.Path() + "/archive";
  const test::ProgramOutcome o =
      RunExport(temp, peer, {"--folder", "A", "--folder", "B", "--dir", dir, "--exact", "--connections", "1"});
  EXPECT_EQ(peer.Finish(), std::vector<std::string>{});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.err.find("WARN: The connection was lost ("), std::string::npos) << o.err;
  EXPECT_EQ(test::FileText(dir + "/A/1.eml"), Message(1));
  EXPECT_EQ(test::FileText(dir + "/B/1.eml"), Message(2));
}

}  // namespace
}  // namespace qf::cli
