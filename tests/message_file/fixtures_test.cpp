// Every message fixture reads to the expected record, whole and in small chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "message_file/message_reader.h"
#include "platform/file_stream.h"
#include "record_summary.h"

namespace qf::message_file {
namespace {

// A stream that hands out at most `chunk` bytes per read, as a slow source does.
class ChunkedStream final : public platform::Stream {
 public:
  ChunkedStream(std::string data, std::size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  std::size_t Read(char* buffer, std::size_t count) override {
    // Past the last byte this gives 0, which marks the end. With 10 bytes and a chunk of 7, the
    // reads return 7, 3 and 0. The subtraction cannot wrap because position_ never exceeds the
    // size.
    const std::size_t n = std::min({count, chunk_, data_.size() - position_});
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
  }
  void Write(const char*, std::size_t) override { throw platform::Error("read only"); }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return data_.size(); }
  // Clamping to the size keeps the subtraction in Read from wrapping around.
  void Seek(std::uint64_t position) override { position_ = std::min<std::size_t>(position, data_.size()); }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

std::string Fixture(const std::string& name) {
  platform::FileStream file(std::string(QF_TEST_DATA_DIR) + "/message_file/" + name, platform::FileStream::Mode::kRead);
  std::string data;
  std::string scratch;
  // The view does not own its bytes, so they are copied into data before scratch and the file go
  // out of scope.
  data = file.ReadView(-1, scratch);
  return data;
}

// One fixture file and the summary its record must give.
struct Case {
  const char* file;
  const char* summary;
};

class FixturesTest : public ::testing::TestWithParam<Case> {};

TEST_P(FixturesTest, ReadsTheSameWholeAndInChunks) {
  const std::string data = Fixture(GetParam().file);
  message::Message whole;
  platform::MemoryStream memory(data);
  ReadFromStream(whole, memory, false);
  const std::string expected = test::Summary(whole);
  // Only the reading of the whole data is compared with the literal. The others are compared with
  // that reading, so a failure further down points to the chunk or window size and not to the
  // parser in general.
  EXPECT_EQ(expected, GetParam().summary);
  // A slow source, and windows so small that lines straddle them everywhere.
  for (std::size_t chunk : {1, 7, 4096}) {
    message::Message chunked;
    ChunkedStream stream(data, chunk);
    ReadFromStream(chunked, stream, false);
    EXPECT_EQ(test::Summary(chunked), expected) << chunk;
    for (std::size_t window : {1, 2, 3, 7, 64}) {
      message::Message windowed;
      // A new stream is needed for each window, since the previous reading has used up its own.
      // With three chunk sizes and five windows, each fixture is read 15 times here.
      ChunkedStream again(data, chunk);
      ReadMessageFromStream(windowed, again, false, window);
      EXPECT_EQ(test::Summary(windowed), expected) << "chunks of " << chunk << ", windows of " << window;
    }
  }
}

// In these summaries parent= is the index of the containing part, or -1 at the top level: the two
// texts in alternative_in_mixed.eml name part 0, the multipart/alternative listed first.
INSTANTIATE_TEST_SUITE_P(
    Messages, FixturesTest,
    ::testing::Values(
        Case{"plain.eml", "subject=Plain body=4:16d0a0b3"},
        Case{"mixed_image.eml",
             "subject=Picture body=1:9644efbe epilogue=2 | text text/plain cs=us-ascii cte=7bit parent=-1 lines=1:003e6f31 | file "
             "image/png cs= cte=base64 parent=-1 name=pic.png bytes=776:edecc66c"},
        Case{"alternative_in_mixed.eml",
             "subject=Alt body=0:811c9dc5 | text multipart/alternative cs= cte= parent=-1 lines=0:811c9dc5 | text "
             "text/plain cs=utf-8 cte=quoted-printable parent=0 lines=1:103378b6 | text text/html cs=utf-8 cte= "
             "parent=0 lines=1:9e8bc386 | file application/pdf cs= cte=base64 parent=-1 "
             "name=Gr\xC3\xBC\xC3\x9F" "e.pdf bytes=13:60b9bad7"},
        Case{"missing_close.eml",
             "subject=Cut body=0:811c9dc5 | text text/plain cs= cte= parent=-1 lines=1:6f677e11 | file "
             "application/octet-stream cs= cte= parent=-1 name=re_port.txt bytes=24:348c4e34"},
        Case{"single_qp.eml", "subject=QP body=1:fca59005"},
        Case{"uuencode_in_text.eml", "subject=UU body=3:b2f24dd9 | file  cs= cte=UUE parent=-1 name=data.bin bytes=776:edecc66c"},
        Case{"long_line_part.eml",
             "subject=Long body=0:811c9dc5 | text text/plain cs= cte= parent=-1 lines=1:2073c6dd | file text/csv cs= "
             "cte= parent=-1 name=data.csv bytes=20000:56981bc5"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so the extension is
      // cut at the dot: mixed_image.eml becomes mixed_image. Fixture names must stay distinct
      // without it.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace qf::message_file
