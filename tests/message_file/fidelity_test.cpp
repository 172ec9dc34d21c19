// Messages as servers send them that exports used to change, each read and
// written as an export does: what was received stays where it was. (The
// fixtures are among the damaged messages, whose round trip, second export
// and reading by python's email package are checked there.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_file/message_reader.h"
#include "message_file/message_writer.h"
#include "platform/file_stream.h"

namespace qf::message_file {
namespace {

std::string Fixture(const std::string& name) {
  platform::FileStream file(std::string(QF_TEST_DATA_DIR) + "/message_file/damaged/" + name,
                            platform::FileStream::Mode::kRead);
  std::string scratch;
  return std::string(file.ReadView(-1, scratch));
}

// One export of `bytes`: read as the server sent them, written as a message file.
std::string Export(const std::string& bytes) {
  message::Message record;
  ReadMessageFromMemory(record, bytes, false, false);
  platform::MemoryStream out;
  WriteToStream(record, out, false, FileForm::kMessage);
  return out.TakeData();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(FidelityTest, WhatWasReceivedStaysWhereItWas) {
  const struct {
    const char* fixture;
    std::vector<std::string> kept;     // each once in the export
    std::vector<std::string> absent;   // never in it
  } cases[] = {
      // The identity of a one-part message goes out once, not once more per export.
      {"content_id_attachment.eml",
       {"Content-ID: <part1@example.com>\r\n", "Content-Description: A note\r\n"},
       {}},
      {"content_id_single.eml", {"Content-ID: <part1@example.com>\r\n", "Content-Description: A note\r\n"}, {}},
      // A digest's part is a message, with MIME-Version or without.
      {"digest_without_version.eml", {"Content-Type: message/rfc822\r\n", "Subject: inner\r\n"}, {"base64"}},
      // Epilogues stay after the delimiter that closed their multipart.
      {"nested_epilogues.eml",
       {"boundary=\"o\"\r\n\r\n--o\r\n", "--i--\r\ninner epilogue\r\n--o--\r\nouter epilogue\r\n"},
       {"This is a multi-part message"}},
      // A preamble keeps its empty lines; an empty one stays empty, and a
      // part without a header block gets none.
      {"preamble_blank_line.eml", {"\r\n\r\nA preamble line\r\n\r\n\r\n--b\r\n"}, {}},
      {"empty_preamble.eml", {"boundary=\"b\"\r\n\r\n--b\r\n\r\nno header part\r\n"},
       {"This is a multi-part message", "us-ascii"}},
      // A type that cannot be read is kept as received.
      {"invalid_content_type.eml", {"Content-Type: <html>\r\n"}, {"text/plain"}},
      {"invalid_content_type_part.eml", {"Content-Type: <html>\r\n"}, {"text/plain"}},
      {"invalid_content_type_qp.eml", {"Content-Type: <html>\r\n"}, {"text/plain"}},
      // A BinHex part keeps its disposition.
      {"binhex_disposition.eml", {"Content-Disposition: attachment; filename=\"f.txt\"\r\n"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string original = Fixture(c.fixture);
    const std::string first = Export(original);
    for (const std::string& kept : c.kept) EXPECT_EQ(Count(first, kept), 1u) << kept << "\n" << first;
    for (const std::string& absent : c.absent) EXPECT_EQ(first.find(absent), std::string::npos) << absent << first;
    const std::string second = Export(first);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Export(second), first);
  }
}

}  // namespace
}  // namespace qf::message_file
