// The settings file's values: forms, defaults, the protected password and
// ConnectOnRun written back as read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "exporter/editable_date_time.h"
#include "file_text.h"
#include "test_certificates.h"
#include "exporter/settings_file.h"
#include "platform/ini_file.h"
#include "platform/secret_protection.h"

namespace qf::exporter {
namespace {

// Each test works in its own temporary directory and points XDG_CONFIG_HOME into it, so a write
// followed by a read depends on nothing outside that directory.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() { ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1); }
  ~SettingsFileTest() override { ::unsetenv("XDG_CONFIG_HOME"); }
  void WriteFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadFile() const { return test::FileText(path_); }
  // Loads the file anew on each call, so an assertion sees what is on disk and not the values in
  // memory. The marker "<absent>" tells a missing key from one that is present but empty, which a
  // plain empty default could not.
  std::string Key(const char* section, const char* key) const {
    platform::IniFile ini;
    ini.Load(path_);
    return ini.ReadString(section, key, "<absent>");
  }
  // Starting values that differ from what the tests store. A field still holding one of these
  // texts after a read shows that the file did not supply it.
  static SettingsValues DesignTexts() {
    SettingsValues values;
    values.Host = "Host";
    values.Port = "143";
    values.Login = "Login";
    values.Password = "Password";
    values.MessageFileName = "%INDEX%.eml";
    return values;
  }

  // The order of these members matters: dir_ is initialised from temp_ and path_ from dir_, and
  // the constructor's body already uses dir_.
  test::TempDir temp_;
  const std::string dir_ = temp_.Path();
  const std::string path_ = dir_ + "/Quillfern.ini";
  LocaleFormats locale_;
};

// Any non-zero number is true, so -1 and 0x10 count as set. Text that is not wholly a number gives
// the default, which is why "yes" appears with both defaults. The default for "1.0" is false
// because a parser stopping at the dot would say true; for "0x" and "0xg" it is true because one
// stopping after the 0 would say false.
TEST_F(SettingsFileTest, BooleansAreWholeNumbersDecimalOrHex) {
  const struct {
    const char* text;
    bool default_value;
    bool expected;
  } cases[] = {{"1", false, true},    {"0", true, false},   {"-1", false, true},  {"0x1", false, true},
               {"0X0", true, false},  {"0x10", false, true}, {"yes", true, true},  {"yes", false, false},
               {"", true, true},      {"0x", true, true},    {"1.0", false, false}, {"0xg", true, true},
               {"99999999999999999999", true, true}};
  for (const auto& c : cases) EXPECT_EQ(ReadBoolean(c.text, c.default_value), c.expected) << c.text;
}

TEST_F(SettingsFileTest, FirstSaveWritesEveryKeyWithThePasswordProtectedAndNoDateWithoutAFilter) {
  SettingsValues values = DesignTexts();
  values.Password = "hunter2";
  WriteSettingsFile(path_, values, true);
  const std::string file = ReadFile();
  // Searches the raw bytes of the whole file, so the plain password may not turn up under another
  // key or in a stray line either.
  EXPECT_EQ(file.find("hunter2"), std::string::npos);
  for (const char* key : {"Host", "Port", "Login", "Password", "UseSSL"}) {
    EXPECT_NE(Key("Connection", key), "<absent>") << key;
  }
  for (const char* key : {"DefaultFolder", "MessageFileName", "SetSkipDateOnExport", "ConnectOnRun"}) {
    EXPECT_NE(Key("General", key), "<absent>") << key;
  }
  EXPECT_EQ(Key("General", "ConnectOnRun"), "0");
  EXPECT_EQ(Key("General", "SkipPriorToDate"), "<absent>") << "no filter, no date";
  EXPECT_EQ(Key("Connection", "UseSSL"), "0");

  // The password here starts as "Password", so "hunter2" below can only come from unprotecting the
  // stored value.
  SettingsValues read = DesignTexts();
  const SettingsReading reading = ReadSettingsFile(path_, locale_, read);
  EXPECT_EQ(read.Password, "hunter2");
  EXPECT_EQ(reading.Password, PasswordReading::Read);
  EXPECT_FALSE(reading.ConnectOnRun);
  EXPECT_EQ(read.SkipPriorToDate, 0.0);
  // A filter set is written; set back to none, its key goes again.
  values.SkipPriorToDate = 46000.5;
  WriteSettingsFile(path_, values, true);
  // The whole part counts days and the fraction is the time of day: 46000 is 9 December 2025,
  // counted from 30 December 1899, and .5 is noon.
  EXPECT_EQ(Key("General", "SkipPriorToDate"), "2025-12-09T12:00:00");
  values.SkipPriorToDate = 0;
  // Writes over the file that still holds the date. If the key were merely skipped instead of
  // removed, the old filter would return at the next read.
  WriteSettingsFile(path_, values, true);
  EXPECT_EQ(Key("General", "SkipPriorToDate"), "<absent>");
}

TEST_F(SettingsFileTest, ExportChoicesAreKeptAndOffByDefault) {
  SettingsValues values = DesignTexts();
  WriteSettingsFile(path_, values, false);
  for (const char* key : {"MessageFileForm", "ExactCopy", "LeaveUnread", "OnlyNew"}) {
    EXPECT_EQ(Key("General", key), "0") << key;
  }
  values.MessageFileForm = values.ExactCopy = values.LeaveUnread = values.OnlyNew = true;
  // Picks the names that a joined list could damage: one with the separator itself, one with a
  // percent sign, an empty one and one with a control character.
  values.UncheckedFolders = {"Junk", "Archive|2024 100%", "", "INBOX/Tab\there"};
  WriteSettingsFile(path_, values, false);
  // Names are joined with "|", so a bar inside a name becomes %7C. The percent sign must be
  // escaped too, or a folder really named "a%7Cb" would read back as "a|b". The empty name
  // survives as two bars in a row; spaces and slashes stand as they are.
  EXPECT_EQ(Key("General", "UncheckedFolders"), "Junk|Archive%7C2024 100%25||INBOX/Tab%09here");
  SettingsValues read = DesignTexts();
  ReadSettingsFile(path_, locale_, read);
  EXPECT_EQ(read.UncheckedFolders, values.UncheckedFolders);
  EXPECT_TRUE(read.MessageFileForm);
  EXPECT_TRUE(read.ExactCopy);
  EXPECT_TRUE(read.LeaveUnread);
  EXPECT_TRUE(read.OnlyNew);
}

TEST_F(SettingsFileTest, TheSizeLimitIsKeptAndAnUnreadableOneLeftAsItWas) {
  SettingsValues values = DesignTexts();
  // The default is 50 * 1024 * 1024.
  EXPECT_EQ(values.MaxMessageSize, 52428800);
  // Zero is a value of its own and must survive the round trip, not be taken for a missing or
  // unreadable limit.
  values.MaxMessageSize = 0;
  WriteSettingsFile(path_, values, false);
  EXPECT_EQ(Key("General", "MaxMessageSize"), "0");
  SettingsValues read = DesignTexts();
  ReadSettingsFile(path_, locale_, read);
  EXPECT_EQ(read.MaxMessageSize, 0);
  for (const char* text : {"-1", "100 MB", ""}) {
    WriteFile(std::string("[General]\r\nMaxMessageSize=") + text + "\r\n");
    // Set again for each text, to a number that is neither zero nor the default, so a fallback to
    // either would show. "100 MB" must not pass as 100.
    read.MaxMessageSize = 7;
    ReadSettingsFile(path_, locale_, read);
    EXPECT_EQ(read.MaxMessageSize, 7) << text;
  }
}

TEST_F(SettingsFileTest, TheTlsKeyHoldsStartTlsAndTheTokenCommandIsKept) {
  WriteFile("[Connection]\nUseSSL=starttls\nOAuth2TokenCommand=oama access alice@example.org\n");
  SettingsValues read = DesignTexts();
  // Set beforehand so that the read has to clear it: one key decides both flags, and "starttls"
  // turns one on and the other off. The key is matched in lower case here and written back in
  // capitals.
  read.UseSSL = true;
  ReadSettingsFile(path_, locale_, read);
  EXPECT_TRUE(read.StartTLS);
  EXPECT_FALSE(read.UseSSL);
  EXPECT_EQ(read.OAuth2TokenCommand, "oama access alice@example.org");
  WriteSettingsFile(path_, read, false);
  EXPECT_EQ(Key("Connection", "UseSSL"), "STARTTLS");
  EXPECT_EQ(Key("Connection", "OAuth2TokenCommand"), "oama access alice@example.org");
  // The box ticked (TLS from the first byte) wins over STARTTLS.
  read.UseSSL = true;
  WriteSettingsFile(path_, read, false);
  EXPECT_EQ(Key("Connection", "UseSSL"), "1");
  // Starts from fresh values, since the old ones still have StartTLS set from the first read and
  // would hide what the file now says.
  read = DesignTexts();
  ReadSettingsFile(path_, locale_, read);
  EXPECT_FALSE(read.StartTLS);
  EXPECT_TRUE(read.UseSSL);
}

TEST_F(SettingsFileTest, HandWrittenPasswordIsReadAndSavedProtected) {
  WriteFile("[Connection]\r\nPassword=typed by hand\r\n[General]\r\nConnectOnRun=0x1\r\n");
  SettingsValues values = DesignTexts();
  const SettingsReading reading = ReadSettingsFile(path_, locale_, values);
  EXPECT_EQ(values.Password, "typed by hand");
  EXPECT_TRUE(reading.ConnectOnRun);
  WriteSettingsFile(path_, values, true);
  EXPECT_EQ(ReadFile().find("typed by hand"), std::string::npos);
  EXPECT_TRUE(platform::IsProtectedSecret(Key("Connection", "Password")));
  // The file held 0x1, so the meaning is kept but the spelling becomes the decimal form. The
  // reading returned above is not handed to the write.
  EXPECT_EQ(Key("General", "ConnectOnRun"), "1") << "written back as the file held it";
}

TEST_F(SettingsFileTest, WithoutSavePasswordThePasswordLineStaysAsItWas) {
  WriteFile("[Connection]\r\nPassword=\r\n");
  SettingsValues values = DesignTexts();
  ReadSettingsFile(path_, locale_, values);
  // An empty Password line is a value and replaces the starting text, unlike a missing line, which
  // leaves it alone.
  EXPECT_EQ(values.Password, "");
  values.Password = "typed later";
  // With false as the last argument the password in memory is not stored, and the existing line is
  // neither filled nor removed.
  WriteSettingsFile(path_, values, false);
  EXPECT_EQ(Key("Connection", "Password"), "");
  EXPECT_EQ(ReadFile().find("typed later"), std::string::npos);
}

TEST_F(SettingsFileTest, APasswordProtectedOnAnotherAccountIsUnreadable) {
  SettingsValues values = DesignTexts();
  values.Password = "hunter2";
  WriteSettingsFile(path_, values, true);
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/other-account").c_str(), 1);
  // Moving XDG_CONFIG_HOME stands for the other account: the same settings file is read, but what
  // was protected under the first directory cannot be opened under this one. The password then
  // becomes empty instead of keeping the starting text, which could be mistaken for a real one.
  SettingsValues copied = DesignTexts();
  EXPECT_EQ(ReadSettingsFile(path_, locale_, copied).Password, PasswordReading::Unreadable);
  EXPECT_EQ(copied.Password, "");
}

TEST_F(SettingsFileTest, SkipDateIsWrittenInOneFormThatEveryLocaleReadsBack) {
  const platform::DateTime moment = platform::EncodeDateTime({2026, 3, 4, 12, 34, 56, 789});
  const char* orders[] = {"dd/MM/yyyy", "M/d/yy", "yyyy/MM/dd", "dd.MM.yy"};
  // Every writing order is read back under every order, 16 pairs in all. The inner loop changes
  // the shared locale_, so the outer one must set it again before each write.
  for (const char* writer : orders) {
    locale_.ShortDateFormat = writer;
    SettingsValues values = DesignTexts();
    values.SkipPriorToDate = moment;
    WriteSettingsFile(path_, values, false);
    EXPECT_EQ(Key("General", "SkipPriorToDate"), "2026-03-04T12:34:56") << writer;
    for (const char* reader : orders) {
      locale_.ShortDateFormat = reader;
      SettingsValues read = DesignTexts();
      EXPECT_EQ(ReadSettingsFile(path_, locale_, read).UnreadableSkipDate, "");
      // The stored form ends at whole seconds, so the 789 milliseconds are cut off. The value read
      // back may be less than one second (1/86400 of a day) earlier, but never later than the
      // moment set.
      EXPECT_LT(moment - read.SkipPriorToDate, 1.0 / 86400) << writer << " read under " << reader;
      EXPECT_GE(moment - read.SkipPriorToDate, 0.0);
    }
  }
}

TEST_F(SettingsFileTest, SkipDatesWrittenBeforeInTheLocalesFormAreStillRead) {
  // The first two rows store the same day with day and month swapped, so only the locale's order
  // can tell them apart. A four-digit year is accepted under a "yy" pattern, a missing time means
  // midnight and missing seconds mean zero.
  const struct {
    const char* short_date;
    const char* stored;
    platform::CalendarFields expected;
  } cases[] = {{"dd/MM/yyyy", "04/03/2026 12:34:56", {2026, 3, 4, 12, 34, 56}},
               {"M/d/yy", "03/04/2026 12:34:56", {2026, 3, 4, 12, 34, 56}},
               {"yyyy/MM/dd", "2026/03/04", {2026, 3, 4}},
               {"dd.MM.yy", "04.03.2026 08:07", {2026, 3, 4, 8, 7}}};
  for (const auto& c : cases) {
    locale_.ShortDateFormat = c.short_date;
    WriteFile(std::string("[General]\r\nSkipPriorToDate=") + c.stored + "\r\n");
    SettingsValues read = DesignTexts();
    EXPECT_EQ(ReadSettingsFile(path_, locale_, read).UnreadableSkipDate, "") << c.stored;
    EXPECT_TRUE(platform::SameDateTime(read.SkipPriorToDate, platform::EncodeDateTime(c.expected))) << c.stored;
  }
}

TEST_F(SettingsFileTest, UnreadableValuesKeepTheCurrentOnes) {
  // One file with many faults: bytes outside any section, a switch that is no number, a repeated
  // key, an overlong value, a date in words and a hex prefix without digits. None of them may stop
  // the sound lines after it from being read.
  WriteFile("\x01\x02garbage\xFF\r\n[Connection]\r\nUseSSL=yes\r\nHost=first\r\nHost=second\r\n"
            "Login=" + std::string(5000, 'l') + "\r\n[General]\r\nSkipPriorToDate=next Tuesday\r\n"
            "SetSkipDateOnExport=0x\r\nMessageFileName=%SUBJECT%.eml\r\n");
  SettingsValues values = DesignTexts();
  // These three differ from what a failed parse would typically give, false or zero, so keeping
  // them is visible.
  values.UseSSL = true;
  values.SkipPriorToDate = 42;
  values.SetSkipDateOnExport = true;
  const SettingsReading reading = ReadSettingsFile(path_, locale_, values);
  EXPECT_TRUE(values.UseSSL);
  // Of repeated keys the first one counts, and the 5000 characters of Login are cut to 2047
  // instead of being rejected.
  EXPECT_EQ(values.Host, "first");
  EXPECT_EQ(values.Login.size(), 2047u);
  EXPECT_EQ(values.SkipPriorToDate, 42);
  EXPECT_EQ(reading.UnreadableSkipDate, "next Tuesday") << "reported, not dropped without a word";
  EXPECT_TRUE(values.SetSkipDateOnExport);
  EXPECT_EQ(values.MessageFileName, "%SUBJECT%.eml");
  EXPECT_EQ(values.Port, "143");
  EXPECT_EQ(reading.Password, PasswordReading::Absent);
  EXPECT_EQ(values.Password, "Password");
  EXPECT_FALSE(reading.ConnectOnRun);
}

TEST_F(SettingsFileTest, SettingsGoBesideTheExecutableOnlyWhenItsDirectoryIsWritable) {
  EXPECT_EQ(DefaultSettingsPath(dir_ + "/"), dir_ + "/Quillfern.ini");
  EXPECT_EQ(DefaultExportBase(dir_ + "/"), dir_ + "/");
  // A directory that does not exist cannot be written to by any account, root included, where
  // permission bits would not help.
  const std::string missing = dir_ + "/not-a-directory/";
  EXPECT_EQ(DefaultSettingsPath(missing), dir_ + "/config/quillfern/Quillfern.ini");
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(DefaultExportBase(missing), dir_ + "/");
  SettingsValues values = DesignTexts();
  // Nothing in this test creates config/quillfern, so saving to the fallback path has to work
  // without the directory being there first.
  WriteSettingsFile(DefaultSettingsPath(missing), values, false);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/config/quillfern/Quillfern.ini"));
}

}  // namespace
}  // namespace qf::exporter
