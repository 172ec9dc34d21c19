// The settings file's INI code: names without case, values kept to their
// limit, and writing one key leaves every other line where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "file_text.h"
#include "platform/error.h"
#include "test_certificates.h"
#include "platform/ini_file.h"

namespace qf::platform {
namespace {

// Gives each test its own directory and settings path. The members are initialized in the order
// they are declared, so temp_ has to come before dir_, and dir_ before path_.
class IniFileTest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before a test loads it. Binary mode keeps the line ends as given.
  void WriteFile(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string ReadFile() { return test::FileText(path_); }

  test::TempDir temp_;
  const std::string dir_ = temp_.Path();
  const std::string path_ = dir_ + "/Quillfern.ini";
};

TEST_F(IniFileTest, NamesMatchWithoutCaseAndTheFirstKeyWins) {
  WriteFile("; made by hand\r\n[connection]\r\nHOST = mail.example.org \r\nhost=second\r\n"
            "[General]\nConnectOnRun=1\n[Connection]\nLogin=late\n");
  IniFile ini;
  ini.Load(path_);
  // The first of the two host lines wins, and the space before its line end is trimmed.
  EXPECT_EQ(ini.ReadString("Connection", "Host", "x"), "mail.example.org");
  EXPECT_EQ(ini.ReadString("GENERAL", "connectonrun", "x"), "1");
  EXPECT_EQ(ini.ReadString("Connection", "Login", "absent"), "absent") << "a second section of the name is not read";
  EXPECT_EQ(ini.ReadString("Connection", "Port", "143"), "143");
  EXPECT_EQ(ini.ReadString("Nowhere", "Host", ""), "");
  EXPECT_TRUE(ini.HasKey("connection", "host"));
  EXPECT_FALSE(ini.HasKey("connection", "Password"));
}

TEST_F(IniFileTest, WritingAKeyKeepsEveryOtherLineCommentAndOrder) {
  WriteFile("; comment\r\n[Connection]\r\nHost=old\r\nOther=kept\r\n\r\n[General]\r\n# another\r\nX=1\r\n");
  IniFile ini;
  ini.Load(path_);
  // An existing key is replaced in place and takes the spelling of the caller, so "Host=old"
  // becomes "HOST=new".
  ini.WriteString("connection", "HOST", "new");
  // A new key goes after the last line of its section that is not blank, which keeps the blank
  // line in front of [General].
  ini.WriteString("Connection", "Port", "993");
  ini.WriteString("General", "Y", "2");
  // A section that does not exist yet is added at the end, after a blank line.
  ini.WriteString("Extra", "Z", "3");
  ini.Save(path_);
  EXPECT_EQ(ReadFile(),
            "; comment\r\n[Connection]\r\nHOST=new\r\nOther=kept\r\nPort=993\r\n\r\n[General]\r\n# another\r\nX=1\r\n"
            "Y=2\r\n\r\n[Extra]\r\nZ=3\r\n");
}

TEST_F(IniFileTest, ValuesAreCutAt2047CharactersAndCannotAddLines) {
  IniFile ini;
  ini.WriteString("S", "Long", std::string(3000, 'a'));
  // CR and LF each turn into one space, hence the two spaces when it is read back. Kept as they
  // are, they would start a line of their own and set a second key.
  ini.WriteString("S", "Injected", "host\r\nConnectOnRun=1");
  ini.Save(path_);
  // Read back through a second object, so the limits are shown to hold in the file and not just in
  // memory.
  IniFile read;
  read.Load(path_);
  EXPECT_EQ(read.ReadString("S", "Long", "").size(), 2047u);
  EXPECT_EQ(read.ReadString("S", "Injected", ""), "host  ConnectOnRun=1");
  EXPECT_FALSE(read.HasKey("S", "ConnectOnRun"));

  // Each euro sign takes three bytes, so 2100 of them are cut to 2047 characters, which is 6141
  // bytes. A cut by bytes would keep fewer characters and could split one.
  IniFile wide;
  std::string euro;
  for (int i = 0; i < 2100; ++i) euro += "\xE2\x82\xAC";
  wide.WriteString("S", "Euro", euro);
  EXPECT_EQ(wide.ReadString("S", "Euro", ""), euro.substr(0, 3 * 2047)) << "characters, not bytes, and whole ones";
}

TEST_F(IniFileTest, DamagedFilesLoadWhatTheyCan) {
  std::string garbage = "\x7F" "ELF\x01\x00\x00[\xFF\xFE]\r\n=novalue\r\n[Connection\r\n";
  // The explicit length 10 (5 for "Host=", the NUL, 4 for "zero") keeps the NUL and what follows
  // it in the string.
  garbage += std::string("Host=\0zero", 10) + "\r\n[Connection]\r\nPort=993\r\n";
  WriteFile(garbage);
  IniFile ini;
  ini.Load(path_);
  EXPECT_EQ(ini.ReadString("Connection", "Port", ""), "993");
  EXPECT_EQ(ini.ReadString("Connection", "Host", "box"), "box") << "the key before the section is outside it";
  // Saving after a change must rewrite the Port line alone; the damaged Host line has to come
  // through byte for byte.
  ini.WriteString("Connection", "Port", "143");
  ini.Save(path_);
  EXPECT_NE(ReadFile().find(std::string("Host=\0zero", 10)), std::string::npos) << "unreadable lines stay";
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenSaysWhich) {
  // A plain file in place of the directory makes the save fail for every user, even root, which
  // missing permissions would not.
  const std::string blocked = dir_ + "/plain-file";
  std::ofstream(blocked) << "x";
  IniFile ini;
  ini.WriteString("S", "K", "v");
  try {
    ini.Save(blocked + "/Quillfern.ini");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocked + "/Quillfern.ini");
  }
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  IniFile ini;
  // Loading an absent file does not throw; reads then fall back to the default passed in.
  ini.Load(dir_ + "/absent.ini");
  EXPECT_TRUE(ini.Lines().empty());
  EXPECT_EQ(ini.ReadString("Connection", "Host", "Host"), "Host");
}

}  // namespace
}  // namespace qf::platform
