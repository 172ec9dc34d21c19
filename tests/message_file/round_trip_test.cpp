// Reading, writing and reading again keeps the record; writing twice gives the
// same bytes; an independent reader sees the same message in the exported file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cstdlib>
#include <filesystem>

#include "test_certificates.h"
#include "message/encoded_words.h"
#include "message_file/message_reader.h"
#include "message_file/message_writer.h"
#include "message_file/mime_boundary_strings.h"
#include "platform/file_stream.h"
#include "record_summary.h"

namespace qf::message_file {
namespace {

const char* const kFixtures[] = {"plain.eml",       "mixed_image.eml",      "alternative_in_mixed.eml",
                                 "missing_close.eml", "single_qp.eml",      "uuencode_in_text.eml",
                                 "long_line_part.eml"};

std::string DataPath(const std::string& name) { return std::string(QF_TEST_DATA_DIR) + "/message_file/" + name; }

std::string ReadFile(const std::string& path) {
  platform::FileStream file(path, platform::FileStream::Mode::kRead);
  std::string scratch;
  return std::string(file.ReadView(-1, scratch));
}

// The boundaries of every write come from the same sequence.
std::string Write(message::Message& m, FileForm form = FileForm::kMessageFile) {
  double next = 0.0;
  MIMEBoundaryStrings::SetRandomSource([&next] { return next = next >= 0.98 ? 0.0 : next + 0.0173; });
  platform::MemoryStream out;
  WriteToStream(m, out, false, form);
  MIMEBoundaryStrings::SetRandomSource(nullptr);
  return out.Data();
}

// What a round trip must keep: everything the reader fills in, less the
// transfer encodings (the writer chooses those) and the preamble line that the
// writer puts before parts when a message had none.
std::string FullSummary(const message::Message& m) {
  std::string s = test::Summary(m, false);
  for (std::size_t i = 0; i < m.FromList.Count(); ++i) s += " from=" + m.FromList[i].Text();
  for (std::size_t i = 0; i < m.Recipients.Count(); ++i) s += " to=" + m.Recipients[i].Text();
  return s;
}

TEST(RoundTripTest, EveryFixtureKeepsItsRecordAndSettlesAfterOneWrite) {
  for (const FileForm form : {FileForm::kMessageFile, FileForm::kMessage}) {
    for (const char* name : kFixtures) {
      SCOPED_TRACE(std::string(name) + (form == FileForm::kMessage ? " as a message" : " in message-file form"));
      message::Message first;
      platform::MemoryStream original(ReadFile(DataPath(name)));
      ReadFromStream(first, original, false);
      const std::string expected = FullSummary(first);
      const std::string written = Write(first, form);
      message::Message second;
      ReadMessageFromMemory(second, written, form == FileForm::kMessageFile, false);
      EXPECT_EQ(FullSummary(second), expected);
      EXPECT_EQ(Write(second, form), written);
    }
  }
}

TEST(RoundTripTest, FoldedHeadersNeverSplitAnEncodedWord) {
  const std::string subjects[] = {
      "Gr\xC3\xBC\xC3\x9F" "e, \"Freunde\", und noch viel mehr Text, damit die Zeile umbrochen werden muss, ja",
      std::string(40, 'x') + ", \xC3\xA9t\xC3\xA9, " + std::string(30, 'y') + ", \xE2\x82\xAC 5, \"quoted, text\"",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE4\xBB\xB6\xE5\x90\x8D, " + std::string(60, 'z'),
      std::string(100, 'a') + " plain ascii, with, commas, that, fold",
      [] {
        std::string s;  // Latin-1 text full of commas and quotes: Q-encoded words
        for (int i = 0; i < 60; ++i) s += i % 2 == 0 ? "\xC3\xA9, x" : "\"q\",";
        return s;
      }()};
  for (const std::string& subject : subjects) {
    SCOPED_TRACE(subject);
    message::Message m;
    m.Subject = subject;
    m.Date = 1;
    const std::string written = Write(m);
    message::Message back;
    platform::MemoryStream in(written);
    ReadFromStream(back, in, false);
    EXPECT_EQ(back.Subject, subject) << written;
  }
}

TEST(RoundTripTest, PythonEmailSeesTheSameMessages) {
  if (std::system("python3 -c 'import email.policy' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
  const test::TempDir temp;
  const std::string dir = temp.Path();
  std::string command =
      "python3 " + std::string(QF_TEST_SOURCE_DIR) + "/message_file/compare_with_email.py --message-file-originals";
  for (const char* name : kFixtures) {
    // A uuencoded block is no MIME structure the other reader splits; a part cut
    // off by the end of the message keeps its last line end here by design.
    if (std::string(name) == "uuencode_in_text.eml" || std::string(name) == "missing_close.eml") continue;
    message::Message m;
    platform::MemoryStream in(ReadFile(DataPath(name)));
    ReadFromStream(m, in, false);
    const std::string exported = dir + "/" + name;
    WriteToFile(m, exported, false, FileForm::kMessage);
    command += " '" + DataPath(name) + "' '" + exported + "'";
  }
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Messages that rewriting used to damage, as a server sends them: read, written
// as a message file, read again by this reader and by python's email package.
// Nothing may change. With the real boundary generator, a second export of the
// message and an export of the exported file give the same bytes.
TEST(RoundTripTest, DamagedMessagesSurviveAsTheyWereSent) {
  const test::TempDir temp;
  std::string command = "python3 " + std::string(QF_TEST_SOURCE_DIR) + "/message_file/compare_with_email.py";
  const auto export_message = [](std::string_view data) {
    message::Message record;
    ReadMessageFromMemory(record, data, false, false);
    platform::MemoryStream out;
    WriteToStream(record, out, false, FileForm::kMessage);
    return out.TakeData();
  };
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("damaged"))) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string original = ReadFile(entry.path().string());
    const std::string written = export_message(original);
    message::Message first, second;
    ReadMessageFromMemory(first, original, false, false);
    ReadMessageFromMemory(second, written, false, false);
    EXPECT_EQ(FullSummary(second), FullSummary(first)) << written;
    EXPECT_EQ(export_message(original), written);
    EXPECT_EQ(export_message(written), written);
    std::ofstream(temp.Path() + "/" + name, std::ios::binary) << written;
    command += " '" + entry.path().string() + "' '" + temp.Path() + "/" + name + "'";
  }
  if (std::system("python3 -c 'import email.policy' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace qf::message_file
