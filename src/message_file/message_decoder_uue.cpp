/*
 * Recognises a uuencoded or xxencoded block inside plain text and decodes it into a stream.
 * TryStartPart accepts a "begin" line only if the line after it passes as encoded data, then
 * rewinds so that ReadPartBody reads that data line again. ReadPartBody picks the decoder from the
 * first character and runs to "end" or to the end of the message, which it reports through
 * end_of_message.
 */
#include "message_file/message_decoder_uue.h"

#include "mime/uuencode.h"
#include "platform/error.h"
#include "platform/text.h"

namespace qf::message_file {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The file name of a "begin <3 or 4 octal digits> <name>" line; empty when the
// line has another form.
std::string_view BeginLineName(std::string_view line) {
  if (line.size() < 6 || !platform::StartsWithNoCase(line, "begin ")) return {};
  // For "begin 644 a.txt" the digits stop at i = 9, so digits is 3 and the name starts at 10.
  std::size_t i = 6;
  while (i < line.size() && IsOctal(line[i])) ++i;
  const std::size_t digits = i - 6;
  if (digits < 3 || digits > 4 || i >= line.size() || line[i] != ' ') return {};
  return platform::TrimRight(line.substr(i + 1));
}

// The coding type that `line` opens as a first data line ("UUE" or "XXE"), or
// empty when the line is no valid data line of either kind.
std::string_view FirstLineCoding(std::string_view line) {
  if (line.empty()) return {};
  // 'h' lies above 'U', so the two codings can't be confused; it stands for a full line of 45
  // bytes.
  const std::string_view alphabet = line[0] == 'h' ? mime::kXxAlphabet : std::string_view();
  std::size_t count;
  if (!alphabet.empty()) {
    count = 45;
  } else if (line[0] > ' ' && line[0] <= 'U') {
    count = static_cast<std::size_t>(line[0] - ' ');
  } else {
    return {};
  }
  const std::string_view data = platform::TrimRight(line.substr(1));
  // The fewest characters that carry count bytes, rounded up: 45 bytes need 60, 1 byte needs 2.
  if (data.size() < (count * 4 + 2) / 3) return {};
  for (char c : data) {
    const bool valid = alphabet.empty() ? (c >= ' ' && c <= '`') : alphabet.find(c) != std::string_view::npos;
    if (!valid) return {};
  }
  return alphabet.empty() ? "UUE" : "XXE";
}

}  // namespace

std::unique_ptr<MessageDecoder> MessageDecoderUUE::ReadPartBody(platform::Stream& target, bool& end_of_message) {
  end_of_message = false;
  std::string_view line;
  if (!Source().DotReadLine(line)) {
    end_of_message = true;
    return nullptr;
  }
  if (line.empty()) return nullptr;
  std::unique_ptr<mime::Decoder4to3> decoder;
  if (line[0] >= ' ' && line[0] <= 'U') {
    decoder = std::make_unique<mime::DecoderUUE>();
    CodingType = mime::TransferEncodingKind::kUUEncode;
  } else if (line[0] == 'h') {
    decoder = std::make_unique<mime::DecoderXXE>();
    CodingType = mime::TransferEncodingKind::kXXEncode;
  } else {
    throw platform::Error("Unrecognized UUE encoding scheme.");
  }
  decoder->StartDecoding(target);
  for (;;) {
    const std::string_view trimmed = platform::Trim(line);
    // A line with nothing but the fill character carries no data. The untrimmed line is decoded,
    // since blanks can be data in UUE.
    if (!trimmed.empty() && !(trimmed.size() == 1 && trimmed[0] == decoder->FillChar)) decoder->DecodeText(line);
    if (!Source().DotReadLine(line)) {
      end_of_message = true;
      break;
    }
    if (platform::EqualsNoCase(platform::Trim(line), "end")) break;
  }
  decoder->FinishDecoding();
  return nullptr;
}

std::unique_ptr<MessageDecoder> MessageDecoderInfoUUE::TryStartPart(MessageStreamIOHandler& source,
                                                                    message::Message& record,
                                                                    std::string_view line) const {
  const std::string_view name = BeginLineName(line);
  if (name.empty()) return nullptr;
  const std::uint64_t mark = source.Mark();
  std::string_view first;
  const bool valid = source.DotReadLine(first) && !FirstLineCoding(first).empty();
  // Restoring also clears the end state, so a refused "begin" line costs no text, even as the last
  // line.
  source.Restore(mark);
  if (!valid) return nullptr;
  auto decoder = std::make_unique<MessageDecoderUUE>(source, record);
  decoder->Filename = name;
  // The digits are read as decimal, so "644" gives 644, not 420; BeginLineName has ensured three
  // or four of them.
  decoder->PermissionCode = std::stoi(std::string(line.substr(6, line.find(' ', 6) - 6)));
  decoder->PartKind = pkAttachment;
  return decoder;
}

}  // namespace qf::message_file
