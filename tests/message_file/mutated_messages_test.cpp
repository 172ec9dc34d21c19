// Mutated messages through the reader and the writer: nothing may crash or
// hang (the sanitizers watch), a message that reads must write, and what was
// written must read again.
#include <gtest/gtest.h>

#include <random>

#include "message_file/message_reader.h"
#include "message_file/message_writer.h"
#include "platform/file_stream.h"

namespace qf::message_file {
namespace {

const char* const kSeeds[] = {"plain.eml",          "mixed_image.eml", "alternative_in_mixed.eml", "missing_close.eml",
                              "single_qp.eml", "uuencode_in_text.eml"};

std::string Fixture(const std::string& name) {
  platform::FileStream file(std::string(QF_TEST_DATA_DIR) + "/message_file/" + name, platform::FileStream::Mode::kRead);
  std::string scratch;
  return std::string(file.ReadView(-1, scratch));
}

// Byte edits, and copies of whole lines elsewhere (boundaries and headers
// turning up where they do not belong).
std::string Mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = random() % text.size();
    switch (random() % 5) {
      case 0:
        text[at] = static_cast<char>(random() & 0xFF);
        break;
      case 1: {
        constexpr std::string_view kPieces = "-=.\r\n:; \t\"begin 644 x\n";
        text.insert(at, 1, kPieces[random() % kPieces.size()]);
        break;
      }
      case 2:
        text.erase(at, 1 + random() % 40);
        break;
      case 3: {
        const std::size_t from = text.rfind('\n', random() % text.size());
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        const std::size_t end = text.find('\n', start);
        text.insert(at, text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1));
        break;
      }
      default:
        text.resize(at);  // cut off
    }
  }
  return text;
}

TEST(MutatedMessagesTest, ReadWriteAndReadAgainNeverBreak) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = Mutate(Fixture(kSeeds[round % std::size(kSeeds)]), random);
    for (bool dot_rule : {true, false}) {
      message::Message first;
      try {
        ReadMessageFromMemory(first, text, dot_rule, false);
      } catch (const std::exception&) {
        continue;  // a clear error is allowed; a crash is not
      }
      for (const FileForm form : {FileForm::kMessageFile, FileForm::kMessage}) {
        platform::MemoryStream written;
        ASSERT_NO_THROW(WriteToStream(first, written, false, form)) << "round " << round;
        message::Message second;
        ASSERT_NO_THROW(ReadMessageFromMemory(second, written.Data(), form == FileForm::kMessageFile, false))
            << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace qf::message_file
