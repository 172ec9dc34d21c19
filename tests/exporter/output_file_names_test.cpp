// File names of exported messages and the date filter.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <filesystem>

#include "test_certificates.h"
#include "../message/time_zone_guard.h"
#include "exporter/export_run.h"
#include "exporter/message_file_store.h"
#include "exporter/output_file_names.h"
#include "platform/temporary_file.h"
#include "platform/utf8.h"
#include "message/attachment_file.h"
#include "message/header_list.h"
#include "platform/file_stream.h"

namespace qf::exporter {
namespace {

using message::Message;

void Fill(Message& m, std::initializer_list<std::string> header_lines) {
  for (const std::string& line : header_lines) m.Headers.Add(line);
  // The fields that patterns read are derived from the header lines, so this has to run after all
  // of them are added.
  m.InterpretHeaders();
}

std::string Name(const std::string& pattern, const Message& m, std::int64_t index = 12) {
  LocaleFormats locale;
  // The slashes and colons in these formats cannot stay in a file name, so %SDATE% and %STIME%
  // come out with dashes: 12-01-2026 and 09-05.
  locale.ShortDateFormat = "MM/dd/yyyy";
  locale.ShortTimeFormat = "HH:mm";
  return FileNameBuilder(pattern, locale, 1).BuildFileName(m, index);
}

TEST(OutputFileNamesTest, PatternsGiveTheseNames) {
  const std::string long_subject(150, 's');
  std::string cjk;  // 90 characters of 3 bytes: within 100 characters, past 255 bytes
  // 90 characters make 270 bytes. With the four bytes of ".eml" only 83 whole characters, 249
  // bytes, fit within 255; an 84th would make 256.
  for (int i = 0; i < 90; ++i) cjk += "\xE6\x97\xA5";
  // A placeholder that comes in through the subject is filled once more for %TO%, but %INDEX%
  // there only loses its percent signs. An empty value becomes a dash, and a backslash in the
  // pattern does too, so it makes no subdirectory. Word breaks count only near the limit: after 90
  // letters and three spaces "second" ends at 99 and is kept, while a break at 71 is too early, so
  // that subject is cut hard at 100.
  const struct {
    std::string pattern;
    std::vector<std::string> headers;
    std::string name;
  } cases[] = {
      {"%INDEX%.eml", {}, "12.eml"},
      {"%SUBJECT%.eml", {}, "-.eml"},
      {"%SUBJECT%.eml", {"Subject: Re: offer?"}, "Re- offer-.eml"},
      {"%SUBJECT%.eml", {"Subject: mail for %TO%", "To: ann@example.org"}, "mail for ann@example.org.eml"},
      {"%SUBJECT%.eml", {"Subject: keeps %INDEX%"}, "keeps -INDEX-.eml"},
      {"%FROM%\\%INDEX%", {"From: Bob <bob@example.org>"}, "bob@example.org-12"},
      {"%MSGID%.eml", {"Message-ID: <abc@host>"}, "-abc@host-.eml"},
      {"%SUBJECT%.eml", {"Subject: " + long_subject}, std::string(100, 's') + ".eml"},
      {"%SUBJECT%", {"Subject: " + long_subject}, std::string(100, 's')},
      // A word break within the last 20 characters: the cut falls there.
      {"%SUBJECT%.eml", {"Subject: " + std::string(90, 'w') + "   second word and more"},
       std::string(90, 'w') + "   second.eml"},
      {"%SUBJECT%.eml", {"Subject: " + std::string(85, 'w') + ", " + std::string(30, 'x')}, std::string(85, 'w') + ",.eml"},
      {"%SUBJECT%.eml", {"Subject: " + std::string(70, 'w') + " " + std::string(50, 'x')},
       std::string(70, 'w') + " " + std::string(29, 'x') + ".eml"},
      {"%ISODATE%_%ISOTIME%.eml", {"Date: Sat, 1 Nov 2025 19:30:00 +0000"}, "2025-11-01_19-30-00.eml"},
      {"%SUBJECT%.eml", {"Subject: " + cjk}, cjk.substr(0, 249) + ".eml"},
      {"%SUBJECT%", {"Subject: ."}, "-"},
      {"%SUBJECT%", {"Subject: .."}, "-"},
      {"%SUBJECT%.eml", {"Subject: invoice\xE2\x80\xAE" "fdp.exe"}, "invoice-fdp.exe.eml"},
      {"%SDATE% %STIME% %unknown% %index%", {"Date: Tue, 1 Dec 2026 09:05:00 +0000"}, "12-01-2026 09-05 -unknown- -index-"},
      {"%SDATE%.eml", {}, "12-30-1899.eml"},
      {"%CC%_%BCC%_%UID%_%PRIORITY%_%CHARSET%", {"Cc: c@x", "Content-Type: text/plain; charset=utf-8"}, "c@x_-_-_2_UTF-8"},
  };
  // The expected names repeat the clock times of the +0000 headers, so the local zone is pinned to
  // UTC.
  test::TimeZoneGuard utc("UTC0");
  for (const auto& c : cases) {
    Message m;
    for (const std::string& line : c.headers) m.Headers.Add(line);
    m.InterpretHeaders();
    EXPECT_EQ(Name(c.pattern, m), c.name) << c.pattern;
  }
}

TEST(OutputFileNamesTest, FlagsAndRandomNumbers) {
  Message m;
  m.Flags = message::FlagBit(message::flSeen) | message::FlagBit(message::flAnswered);
  // The letters come out as A before S, although the seen flag is set first.
  EXPECT_EQ(Name("%FLAGS%", m), "AS");
  m.Flags = 0;
  EXPECT_EQ(Name("%FLAGS%", m), "-");
  FileNameBuilder builder("%RANDOM%", LocaleFormats(), 5);
  // 20000 draws are about twice the 9998 possible values, so a number outside the range would very
  // likely show up. std::stoi throws if the name does not start with a number.
  for (int i = 0; i < 20000; ++i) {
    const int n = std::stoi(builder.BuildFileName(m, 1));
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 9998);
  }
}

TEST(OutputFileNamesTest, TakenNamesGetANumberAndAreNeverReplaced) {
  const test::TempDir temp;
  const std::string dir = temp.Path() + "/";
  std::filesystem::create_directories(dir + "abc (2)");  // a directory does not take the file's place
  EXPECT_EQ(MakeUniqueFileName(dir, "12.eml"), dir + "12.eml");
  // Nothing is written between the calls, yet the name is taken: MakeUniqueFileName creates the
  // file it returns, which reserves the name.
  EXPECT_EQ(MakeUniqueFileName(dir, "12.eml"), dir + "12 (2).eml");
  EXPECT_EQ(MakeUniqueFileName(dir.substr(0, dir.size() - 1), "12.eml"), dir + "12 (3).eml");
  // A number already in the name is treated as plain text, so a second one is added instead of
  // counting up to 3.
  EXPECT_EQ(MakeUniqueFileName(dir, "12 (2).eml"), dir + "12 (2) (2).eml");
  EXPECT_EQ(MakeUniqueFileName(dir, "abc"), dir + "abc");
  EXPECT_EQ(MakeUniqueFileName(dir, "abc"), dir + "abc (3)");
  // A missing directory is an error here; it is not created on the way.
  EXPECT_THROW(MakeUniqueFileName(dir + "missing/", "x"), platform::FileError);
}

// ExportRun needs an observer to be constructed; the date filter is judged by its return value
// alone, so each report is dropped.
class NullObserver final : public ExportObserver {
 public:
  void LogInfo(const std::string&) override {}
  void LogWarning(const std::string&) override {}
  void BeginProgress(const std::string&, int, int) override {}
  void StepProgress(int) override {}
  void EndProgress() override {}
};

TEST(DateFilterTest, WholeMillisecondsAndMessagesWithoutADate) {
  imap::ImapClient imap;
  NullObserver observer;
  const auto passes = [&](platform::DateTime skip, const Message& m) {
    return ExportRun(imap, observer, LocaleFormats(), {.FileNamePattern = "%INDEX%.eml", .SkipPriorToDate = skip}, 1)
        .PassesDateFilter(m);
  };
  const platform::DateTime skip = platform::EncodeDateTime({2026, 12, 1, 9, 0, 0, 0});
  // A DateTime counts in days, so one millisecond is this fraction of a day.
  const double ms = 1 / platform::kMillisecondsPerDay;
  Message m;
  // The verdicts must be the same east and west of UTC.
  for (const char* zone : {"UTC0", "CET-1", "EST5"}) {
    test::TimeZoneGuard guard(zone);
    Message dated;
    Fill(dated, {"Date: Tue, 1 Dec 2026 09:00:00 +0000"});
    // The date is set directly after the header is read, so the comparison is with exactly the
    // filter's moment and does not depend on any conversion of the header.
    dated.Date = skip;
    EXPECT_FALSE(passes(skip, dated)) << zone;  // the same moment is not later
    dated.Date = skip + ms;
    EXPECT_TRUE(passes(skip, dated)) << zone;  // a whole millisecond later is
    // The comparison is in whole milliseconds: 0.4 ms rounds away and leaves the two moments
    // equal.
    dated.Date = skip + ms * 0.4;
    EXPECT_FALSE(passes(skip, dated)) << zone;
    Message undated;
    Fill(undated, {"Subject: no date"});
    Message unreadable;
    Fill(unreadable, {"Date: sometime last week"});
    EXPECT_TRUE(passes(0, undated)) << zone;  // no filter: exported
    EXPECT_TRUE(passes(0, unreadable)) << zone;
    EXPECT_FALSE(passes(skip, undated)) << zone;  // a filter: left out
    // The filter lies half an hour after day zero, the value that stands for no filter. It still
    // counts as a filter and leaves out a message whose date cannot be read.
    EXPECT_FALSE(passes(platform::EncodeDateTime({1899, 12, 30, 0, 30, 0, 0}), unreadable)) << zone;
  }
}

// Writes the record as a message file, as an export of message files does.
std::string WriteMessageFile(const std::string& directory, const std::string& name, Message& record) {
  // AddMessageFile chooses the free name and passes an open stream to the callback. An exception
  // from the callback reaches the caller, which the next test relies on.
  return AddMessageFile(directory, name, record, [&](platform::OutputStream& file) {
    message_file::WriteToStream(record, file, false, message_file::FileForm::kMessage);
  });
}

TEST(WriteMessageFileTest, AFileThatCannotBeWrittenWhollyIsRemoved) {
  const test::TempDir temp;
  const std::string dir = temp.Path() + "/";
  Message m;
  m.Subject = "lost attachment";
  m.SetEncoding(message::MessageEncoding::meMIME);
  auto& att = dynamic_cast<message::AttachmentFile&>(m.CreateAttachmentPart({}));
  // The attachment's content is read from this path only while the message is being written, so
  // the failure comes after the output was begun.
  att.StoragePath = dir + "vanished.bin";  // deleted by someone else meanwhile
  EXPECT_THROW(WriteMessageFile(dir, "1.eml", m), platform::FileError);
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "neither the file nor its temporary name is left";
}

TEST(WriteMessageFileTest, NamesThatFillTheByteLimitStillTakeTheirNumber) {
  const test::TempDir temp;
  Message m;
  // Eight characters of three bytes, eleven times: 88 characters are within the limit of 100, but
  // their 264 bytes are not within 255.
  for (int i = 0; i < 11; ++i) m.Subject += "\xE6\xBC\xA2\xE5\xAD\x97\xE4\xBB\xAE\xE5\x90\x8D\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87";
  const std::string name = FileNameBuilder("%SUBJECT%.eml", LocaleFormats(), 1).BuildFileName(m, 1);
  ASSERT_GT(name.size(), 250u);
  std::set<std::string> paths;
  // The same name three times: the first message takes it as it is, the others need room for a
  // number.
  for (int i = 0; i < 3; ++i) paths.insert(WriteMessageFile(temp.Path(), name, m));
  EXPECT_EQ(paths.size(), 3u);
  for (const std::string& path : paths) {
    const std::string file = std::filesystem::path(path).filename().string();
    EXPECT_LE(file.size(), 255u) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".eml");
    std::size_t at = 0;
    char32_t c = 0;
    // NextUtf8 moves the position past one character and fails at a broken one, so reaching the
    // end shows that the name was cut between characters.
    while (at < file.size() && platform::NextUtf8(file, at, c)) {
    }
    EXPECT_EQ(at, file.size()) << "cut inside a character: " << file;
  }
  // 253 bytes: the (2) takes the place of the last character.
  EXPECT_EQ(paths.count(temp.Path() + "/" + name.substr(0, name.size() - 4 - 3) + " (2).eml"), 1u);
}

TEST(WriteMessageFileTest, LeftoverTemporaryFilesGoOnlyWhenOld) {
  const test::TempDir temp;
  const std::string leftover = temp.Path() + "/" + platform::kTemporaryFilePrefix + "abc";
  std::ofstream(leftover) << "half a message";
  std::ofstream(temp.Path() + "/1.eml") << "a message";
  // The default age spares the file just made. With an age of 0 it goes, while 1.eml stays in both
  // calls because it lacks the temporary prefix.
  platform::RemoveLeftoverTemporaryFiles(temp.Path());
  EXPECT_TRUE(std::filesystem::exists(leftover)) << "it may be another run's file in the making";
  platform::RemoveLeftoverTemporaryFiles(temp.Path(), 0);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(temp.Path() + "/1.eml"));
}

TEST(CreateExportDirectoryTest, ShortRelativeNamesAreMadeToo) {
  const test::TempDir temp;
  const std::filesystem::path before = std::filesystem::current_path();
  // The names below are relative, so they are resolved against the working directory. That belongs
  // to the whole process and is put back at the end for the tests that follow.
  std::filesystem::current_path(temp.Path());
  for (const char* name : {"a", "ab"}) {
    CreateExportDirectory(name);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "/" + name)) << name;
  }
  // The root exists already and has no name to create; the call just has to return without
  // throwing.
  CreateExportDirectory("/");
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace qf::exporter
